#pragma once
// JobCellDelegate: paints the job table's cells as one left-aligned, elided line of plain text.
//
// The stock delegate lays every cell out as rich item text (several model roles, a text layout,
// wrapping checks); a screenful of cells then costs more than a frame. These cells are always a
// single line of text, so drawing that line directly is enough: line breaks and tabs show as
// blanks, and a line too long for the cell ends in "…". A cut-off cell shows its text as a
// tooltip.
//
// A cell may hold megabytes. Painting, measuring and the tooltip only ever lay out what can be
// seen: as many characters as the cell has pixels (no character is narrower than one), at most a
// few thousand for a measure, and the first lines for a tooltip.

#include <QStyledItemDelegate>

class JobCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // A model whose cells may be huge answers this role with the start of a cell's text (a few
    // thousand characters), "…" after it when the text goes on. The delegate asks for it first
    // and for Qt::DisplayRole when the model does not answer.
    static constexpr int ShownTextRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
