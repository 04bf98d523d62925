#include "shell/poll_queue_model.h"

#include "shell/address_sort_key.h"

static const char* const kHeadings[] = {"Address", "State", "Tries"};

void PollQueueModel::SetRows(std::vector<PollQueueRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PollQueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PollQueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant PollQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const PollQueueRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == Tries)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == kSortRole && index.column() == Address)
        return AddressSortKey(row.address);
    if (role != Qt::DisplayRole && role != kSortRole)
        return {};
    switch (index.column()) {
    case Address: return QString::fromLatin1(row.address.c_str());
    case State: return QString::fromLatin1(row.state.c_str());
    case Tries: return row.tries;
    default: return {};
    }
}

QVariant PollQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns)
        return {};
    return QString::fromLatin1(kHeadings[section]);
}
