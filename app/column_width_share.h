#pragma once
// ColumnWidthShare: the columns of a table view share the width the view has. Every column has a
// width of its own (the header's width when it is attached, or what the user drags it to). While
// those add up to less than the view's width, every column is widened in the same proportion so
// that together they fill the view, without a blank band beside the last one (but for the room of
// a vertical scroll bar while the view has none); when the view is narrower, the columns keep their
// own widths and the view scrolls sideways.

#include <vector>

#include <QObject>

class QTableView;

class ColumnWidthShare : public QObject {
public:
    // Follows the view (and lives as long as it does) from now on.
    explicit ColumnWidthShare(QTableView& view);

    // The columns' own widths, before any widening.
    std::vector<int> ownWidths() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets every column's width for the view's current width.
    void share();
    void columnResized(int column, int newSize);

    QTableView& view_;
    // The view's viewport, kept: the filter also sees the events of the view's own destruction,
    // when the view may no longer be asked for it.
    QObject* viewport_;
    std::vector<double> own_;
    double scale_ = 1.0;
    bool sharing_ = false;
};
