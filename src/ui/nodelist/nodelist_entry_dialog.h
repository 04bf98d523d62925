#pragma once

#include <string>

class QWidget;

// "Osgrave Tidewell/2 - Nodelist Entry": the nodelist's record of one address with its flags and
// the binkp host they give, read-only. When the
// nodelist cannot be used or does not know the address, a warning says so and nothing opens.
void ShowNodelistEntry(QWidget* owner, const std::string& address);
