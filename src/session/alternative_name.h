#pragma once

#include <functional>
#include <string>
#include <string_view>

// The name a received file takes when the name it was offered under is taken. It keeps the
// file's kind, so that a tosser still finds it:
// - a packet (eight hex digits and .pkt) gets the next free eight-hex-digit name;
// - an echomail bundle (.su0 to .sa9, .suA and on) the next free last character of its
//   extension, then another free base name;
// - any other file a counter before its extension (report.txt gives report.1.txt, a gives a.1).
// The counter never runs out; where a name would grow past NAME_MAX its base is cut. isTaken
// tells whether a name is in use.
// An echomail bundle: NAME.su0 to NAME.sa9 and NAME.sua to NAME.saz, in either case.
[[nodiscard]] bool IsEchomailBundle(std::string_view name);

[[nodiscard]] std::string AlternativeName(std::string_view name,
                                          const std::function<bool(const std::string&)>& isTaken);
