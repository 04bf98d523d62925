#include "core/send_list.h"

RecordList<SendListEntry>& SendList()
{
    static RecordList<SendListEntry> list;
    return list;
}
