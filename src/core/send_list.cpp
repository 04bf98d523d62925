#include "core/send_list.h"

#include <algorithm>

#include "address/net_address.h"
#include "core/fixed_text.h"

RecordList<SendListEntry>& SendList()
{
    static RecordList<SendListEntry> list;
    return list;
}

bool WasSent(const RecordList<SendListEntry>& list, std::string_view path)
{
    return std::any_of(list.begin(), list.end(), [&](const SendListEntry& entry) {
        return entry.sent == 1 && SameText(entry.path, path);
    });
}

bool HasSentAny(const RecordList<SendListEntry>& list) { return CountSent(list) > 0; }

int CountSent(const RecordList<SendListEntry>& list)
{
    return static_cast<int>(std::count_if(
        list.begin(), list.end(), [](const SendListEntry& entry) { return entry.sent == 1; }));
}
