#include "core/send_list.h"

#include "address/net_address.h"
#include "core/fixed_text.h"

RecordList<SendListEntry>& SendList()
{
    static RecordList<SendListEntry> list;
    return list;
}

bool WasSent(const RecordList<SendListEntry>& list, std::string_view path)
{
    for (SendListEntry* entry = list.First(); entry != nullptr; entry = list.Next(entry)) {
        if (entry->sent == 1 && SameText(entry->path, path))
            return true;
    }
    return false;
}

bool HasSentAny(const RecordList<SendListEntry>& list) { return CountSent(list) > 0; }

int CountSent(const RecordList<SendListEntry>& list)
{
    int sent = 0;
    for (SendListEntry* entry = list.First(); entry != nullptr; entry = list.Next(entry)) {
        if (entry->sent == 1)
            ++sent;
    }
    return sent;
}
