#include "netmail/file_order.h"

#include "core/fixed_text.h"
#include "core/log.h"
#include "netmail/message_writer.h"
#include "nodelist/nodelist_search.h"

namespace {

// The sysop of the first system the nodelist finds under address.
std::string Addressee(const Configuration& configuration, const std::string& address)
{
    NodelistSearch search;
    SearchResult opened = OpenNodelistSearch(search, address, configuration.nodeIndexPath,
                                             configuration.nodeDataPath, SearchMode::ByAddress);
    if (opened != SearchResult::Found && opened != SearchResult::NoMatch) {
        CloseNodelistSearch(search);
        ShowWarning("Unable to access the nodelist");
        return "Sysop";
    }
    NodelistEntry entry;
    std::string name = "Sysop";
    if (NodelistSearchNext(search, entry) == SearchResult::Found)
        name = entry.sysop;
    CloseNodelistSearch(search);
    return name;
}

// A request is matched to a boss by its node address, a file send by the exact address text.
const BossInfo* FindOriginBoss(const BossTable& bosses, FileOrderKind kind,
                               const NetAddress& destination, std::string_view address)
{
    for (const BossInfo& boss : bosses) {
        bool same = kind == FileOrderKind::Request
                        ? SameNetAddress(boss.bossAddress, destination)
                        : SameText(FieldText(boss.bossAddressString), address);
        if (same)
            return &boss;
    }
    return nullptr;
}

} // namespace

NetAddress SendFileOrder(const Settings& settings, FileOrderKind kind, std::string_view addressText,
                         std::string fileList)
{
    const Configuration& configuration = settings.configuration;
    std::string address(addressText.substr(0, addressText.find(' ')));
    if (kind == FileOrderKind::Request)
        address = address.substr(0, address.find('.')) + ".0";
    NetAddress destination{};
    (void)ParseNetAddress(address, destination);
    NetAddress node = destination;
    node.point = 0;
    if (fileList.empty() || fileList.back() != '\n')
        fileList += "\r\n";
    std::string addressee = Addressee(configuration, address);

    const BossInfo* boss = FindOriginBoss(settings.bossTable, kind, destination, address);
    BossInfo record{};
    record.bossAddress = node;
    record.pointAddress = boss != nullptr ? boss->pointAddress : settings.bossTable[0].pointAddress;
    SetField(record.bossAddressString, FormatNetAddress(record.bossAddress));
    SetField(record.pointAddressString, FormatNetAddress(record.pointAddress));
    SetField(record.passwordPacket, boss != nullptr ? FieldText(boss->passwordPacket) : "");

    bool request = kind == FileOrderKind::Request;
    std::vector<std::string> names;
    while (!fileList.empty()) {
        std::string shortName;
        if (WriteFileMsg(configuration, addressee, record.pointAddress, destination, fileList,
                         request ? kFileRequestAttribute : kFileSendAttribute, shortName))
            names.push_back(shortName);
    }
    QueueComposedMail(settings, names, record,
                      request ? MailKind::FileRequest : MailKind::FileAttach);
    return node;
}
