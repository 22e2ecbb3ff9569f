/*
 * Presents the JobTable store to Qt as a flat table without copying its rows: each data call reads
 * the cell from the store and converts its GBK bytes at that moment, whole for Qt::DisplayRole and
 * only a prefix of kShownCellBytes for the delegate's shown-text role. As the store's listener,
 * the model turns each before/after announcement into the matching Qt begin/end call. rowCount
 * reports the announced count, so the view's rows change only inside those pairs.
 */
#include "app/job_table_model.h"

#include <algorithm>
#include <string>

#include "app/gbk_qstring.h"
#include "app/job_cell_delegate.h"

namespace {

constexpr Qt::Alignment kCellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
// What a cell offers for showing: enough for the widest column on any screen, and a tooltip.
constexpr std::size_t kShownCellBytes = 4096;

}  // namespace

JobTableModel::JobTableModel(JobTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table)
{
    // Titles are converted from GBK once here, so headerData hands them out without converting
    // again.
    for (int c = 0; c < JobTable::kColumnCount; ++c) titles_.push_back(gbkToQString(JobTable::columnTitle(c)));
    // Registering comes after titles_ is filled, so no announcement reaches a half-built model.
    table_.setListener(this);
}

JobTableModel::~JobTableModel()
{
    // Clears the registration so the store is not left pointing at a destroyed model.
    table_.setListener(nullptr);
}

int JobTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : table_.announcedRowCount();
}

int JobTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : JobTable::kColumnCount;
}

QVariant JobTableModel::data(const QModelIndex& index, int role) const
{
    // The bound is the announced count, so an index the view still holds gets an answer while the
    // store already has fewer rows.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= JobTable::kColumnCount) return {};
    switch (role) {
    case Qt::DisplayRole:
        // During an announced reset the store may hold fewer rows: those read as "".
        return gbkToQString(table_.cellView(index.row(), index.column()));
    case JobCellDelegate::ShownTextRole:
        return gbkPrefixToQString(table_.cellView(index.row(), index.column()), kShownCellBytes);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kCellAlignment);
    default:
        return {};
    }
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= JobTable::kColumnCount) return {};
    switch (role) {
    case Qt::DisplayRole:
        return titles_[section];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kCellAlignment);
    default:
        return {};
    }
}

void JobTableModel::rowsAboutToBeAppended(int first, int count)
{
    // first=10, count=3 announces rows 10 through 12; count is expected to be at least one.
    beginInsertRows(QModelIndex(), first, first + count - 1);
}

void JobTableModel::rowsAppended()
{
    endInsertRows();
}

void JobTableModel::rowsAboutToBeRemoved(int first, int count)
{
    beginRemoveRows(QModelIndex(), first, first + count - 1);
}

void JobTableModel::rowsRemoved()
{
    endRemoveRows();
}

void JobTableModel::tableAboutToBeReset()
{
    beginResetModel();
}

void JobTableModel::tableReset()
{
    endResetModel();
}

void JobTableModel::cellsChanged(int firstRow, int lastRow)
{
    emit dataChanged(index(firstRow, 0), index(lastRow, JobTable::kColumnCount - 1), {Qt::DisplayRole});
}
