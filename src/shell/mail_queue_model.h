#pragma once

#include <vector>

#include <QAbstractItemModel>

#include "shell/queue_rows.h"

// The mail queue as a read-only tree: a row per destination, under it a row per packet, list
// file and stored message. Sorting goes by kSortRole: addresses and sizes by value, the rest as
// text.
class MailQueueModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Destination, Type, Recipient, Subject, Size, File };
    static constexpr int kColumns = 6;
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractItemModel::QAbstractItemModel;

    void SetGroups(std::vector<MailQueueGroup> groups);
    // The destination of a row, whether the destination's own row or one under it.
    [[nodiscard]] const MailQueueGroup* GroupAt(const QModelIndex& index) const;
    // The item of a row under a destination; none for the destination's own row.
    [[nodiscard]] const MailQueueItem* ItemAt(const QModelIndex& index) const;
    // The row of the destination at address (outbound or not), or of its item naming file when
    // file is not empty; invalid when there is none.
    [[nodiscard]] QModelIndex Find(const NetAddress& address, bool outbound,
                                   const std::string& file) const;

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    [[nodiscard]] QVariant GroupData(const MailQueueGroup& group, int column, int role) const;
    [[nodiscard]] QVariant ItemData(const MailQueueItem& item, int column, int role) const;

    std::vector<MailQueueGroup> groups_;
};
