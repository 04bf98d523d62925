#include "shell/mail_queue_model.h"

#include <QFont>

#include "shell/address_sort_key.h"

static const char* const kHeadings[] = {"Destination", "Type", "Recipient",
                                        "Subject",     "Size", "File"};

static QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Rows under a destination carry its row + 1 as their internal id; the destinations carry 0.
void MailQueueModel::SetGroups(std::vector<MailQueueGroup> groups)
{
    beginResetModel();
    groups_ = std::move(groups);
    endResetModel();
}

const MailQueueGroup* MailQueueModel::GroupAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const std::size_t row =
        index.internalId() == 0 ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return row < groups_.size() ? &groups_[row] : nullptr;
}

const MailQueueItem* MailQueueModel::ItemAt(const QModelIndex& index) const
{
    const MailQueueGroup* group = GroupAt(index);
    if (group == nullptr || index.internalId() == 0)
        return nullptr;
    return &group->items[static_cast<std::size_t>(index.row())];
}

QModelIndex MailQueueModel::Find(const NetAddress& address, bool outbound,
                                 const std::string& file) const
{
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const MailQueueGroup& group = groups_[g];
        if (!SameNetAddress(group.address, address) || group.outbound != outbound)
            continue;
        const QModelIndex groupIndex = index(static_cast<int>(g), 0);
        if (file.empty())
            return groupIndex;
        for (std::size_t i = 0; i < group.items.size(); ++i) {
            if (group.items[i].file == file)
                return index(static_cast<int>(i), 0, groupIndex);
        }
        return groupIndex;
    }
    return {};
}

QModelIndex MailQueueModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr{0});
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex MailQueueModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int MailQueueModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(groups_.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(parent.row())].items.size());
}

int MailQueueModel::columnCount(const QModelIndex&) const { return kColumns; }

QVariant MailQueueModel::data(const QModelIndex& index, int role) const
{
    if (const MailQueueItem* item = ItemAt(index)) {
        if (role == Qt::FontRole && GroupAt(index)->held) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return ItemData(*item, index.column(), role);
    }
    if (const MailQueueGroup* group = GroupAt(index))
        return GroupData(*group, index.column(), role);
    return {};
}

QVariant MailQueueModel::GroupData(const MailQueueGroup& group, int column, int role) const
{
    if (role != Qt::DisplayRole && role != kSortRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case Destination:
        if (role == kSortRole)
            return AddressSortKey(group.address);
        return Latin1(FormatNetAddress(group.address));
    case Type:
        if (group.held)
            return QStringLiteral("held");
        return group.outbound ? QStringLiteral("outbound") : QString();
    default: return role == kSortRole ? QVariant(QString()) : QVariant();
    }
}

QVariant MailQueueModel::ItemData(const MailQueueItem& item, int column, int role) const
{
    if (column == Size && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == File)
        return Latin1(item.file);
    if (role != Qt::DisplayRole && role != kSortRole)
        return {};
    switch (column) {
    case Destination: return QString();
    case Type: return Latin1(item.type);
    case Recipient: return Latin1(item.recipient);
    case Subject: return Latin1(item.subject);
    case Size:
        if (role == kSortRole)
            return QVariant::fromValue<qulonglong>(item.size.value_or(0));
        return item.size ? QString::number(*item.size) : QStringLiteral("?");
    case File: return Latin1(item.file);
    default: return {};
    }
}

QVariant MailQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns)
        return {};
    return QString::fromLatin1(kHeadings[section]);
}
