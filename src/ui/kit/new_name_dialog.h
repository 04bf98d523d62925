#pragma once

#include <string>

class QWidget;

// "Osgrave Tidewell/2 - New name": asks for the name of a new boss or a boss's new name (at most
// 32 characters, as a boss name holds). OK puts the text typed into name and gives true; closed
// any other way, name is left as it was and the answer is false.
[[nodiscard]] bool AskNewName(QWidget* owner, std::string& name);
