// Compiles the fuzz input as a raw nodelist and applies it as a nodediff to itself split in two:
// the first half is the old list, the second the nodediff.

#include <cstdint>
#include <string>
#include <string_view>

#include "nodelist/compiler/nodediff.h"
#include "nodelist/compiler/nodelist_compiler.h"
#include "nodelist/compiler/nodelist_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(data, data + size);
    std::vector<NodelistSystem> systems;
    std::vector<std::string> warnings;
    ReadRawNodelist(SplitNodelistLines(text), systems, warnings);
    (void)CompileNodelistSystems(systems);

    const std::string_view whole = text;
    std::string newList;
    (void)ApplyNodediff(whole.substr(0, size / 2), whole.substr(size / 2), newList);
    return 0;
}
