#pragma once

#include <string>

// Renders the dialogs, filled from the test nodelist compiled by our compiler, into PNG files in
// directory. Runs in a scratch working directory; false when a picture could not be written.
[[nodiscard]] bool RenderDialogPictures(const std::string& directory);
