#pragma once

#include <string>
#include <string_view>

#include "address/net_address.h"
#include "core/configuration.h"

enum class FileOrderKind { Request, Transmit };

// What OK of the request and transmit dialogs does. addressText is the dialog's address field
// ("2:280/5.3 (John)"); a request goes to the node, a file send to the point named. fileList holds
// one file per line, lines ending in CR LF; an empty list still gives one message, with an empty
// subject. Each line becomes a stored message to the sysop the nodelist names ("Sysop" when it
// names none); they are queued under one record for the node and the outbound files rewritten.
// Gives the node, point 0, which "Send it direct" polls. Main thread.
[[nodiscard]] NetAddress SendFileOrder(const Settings& settings, FileOrderKind kind,
                                       std::string_view addressText, std::string fileList);
