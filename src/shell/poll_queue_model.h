#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "shell/queue_rows.h"

// The poll queue as a read-only table: address, state and tries of each system. Sorting goes by
// kSortRole: addresses by value.
class PollQueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Address, State, Tries };
    static constexpr int kColumns = 3;
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<PollQueueRow> rows);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    std::vector<PollQueueRow> rows_;
};
