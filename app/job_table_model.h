#pragma once
// JobTableModel: the table view's window onto JobTable. It holds no rows of its own; each painted
// cell is read from the store and converted from GBK at that moment: for painting only its start
// (JobCellDelegate::ShownTextRole), Qt::DisplayRole the whole text.
//
// The store announces each change before and after it happens; the model passes each
// announcement on as the matching Qt call (beginInsertRows / endInsertRows, beginRemoveRows /
// endRemoveRows, beginResetModel / endResetModel, dataChanged). Its row count is the store's
// announced row count, so the view's idea of the rows only changes inside those pairs.

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

#include "data/job_table.h"

class JobTableModel : public QAbstractTableModel, public JobTableListener {
    Q_OBJECT

public:
    // Becomes the table's listener; stops listening when destroyed.
    explicit JobTableModel(JobTable& table, QObject* parent = nullptr);
    ~JobTableModel() override;

    const JobTable& table() const { return table_; }
    JobTable& table() { return table_; }
    // The column titles as the header shows them.
    const QVector<QString>& titles() const { return titles_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // JobTableListener
    void rowsAboutToBeAppended(int first, int count) override;
    void rowsAppended() override;
    void rowsAboutToBeRemoved(int first, int count) override;
    void rowsRemoved() override;
    void tableAboutToBeReset() override;
    void tableReset() override;
    void cellsChanged(int firstRow, int lastRow) override;

private:
    JobTable& table_;
    QVector<QString> titles_;
};
