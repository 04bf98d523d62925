#pragma once

#include <string>

// Renders each page of the settings notebook, filled with sample settings, into PNG files in
// directory; false when a picture could not be written.
[[nodiscard]] bool RenderSettingsPictures(const std::string& directory);
