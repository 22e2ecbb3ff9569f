// JobCellDelegate: what a painted cell shows, rendered offscreen into images, and the tooltip of
// a cut-off cell.

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "app/job_cell_delegate.h"

namespace {

// Every painted cell is 240 by 24 pixels. The two-line check below reads its bottom two pixel
// rows.
constexpr QSize kCell(240, 24);

// The cell holding text, painted by the delegate into an image.
QImage paintCell(const QString& text, bool selected = false)
{
    // Each call builds its own one-cell model and delegate. The text, highlight and
    // highlighted-text colours are fixed, so two images differ only through the text and the
    // selection.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    JobCellDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), kCell);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected) option.state |= QStyle::State_Selected;
    option.palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
    option.palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    option.fontMetrics = QFontMetrics(option.font);
    QImage image(kCell, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return image;
}

// Returns true only when every pixel equals color. QImage equality is pixel-exact, so equal images
// mean identical drawing.
bool isBlank(const QImage& image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != color) return false;
        }
    }
    return true;
}

struct BlankCase {
    const char* name;
    QString cell;
    QString shownAs;  // the one line the delegate promises to draw
};

TEST(JobCellDelegate, LineBreaksAndTabsShowAsBlanksOnOneLine)
{
    // Each tab, line feed or carriage return shows as one blank, so "ab\r\ncd" is drawn like "ab
    // cd", with two blanks.
    const BlankCase cases[] = {
        {"Tab", QStringLiteral("ab\tcd"), QStringLiteral("ab cd")},
        {"LineFeed", QStringLiteral("ab\ncd"), QStringLiteral("ab cd")},
        {"CrLf", QStringLiteral("ab\r\ncd"), QStringLiteral("ab  cd")},
        {"Leading", QStringLiteral("\tab"), QStringLiteral(" ab")},
    };
    // unlike holds the same letters with no blank. It tells apart a blank that is really drawn
    // from control characters that are just dropped.
    const QImage unlike = paintCell(QStringLiteral("abcd"));
    for (const BlankCase& c : cases) {
        const QImage painted = paintCell(c.cell);
        EXPECT_FALSE(isBlank(painted, qRgb(255, 255, 255))) << c.name;
        EXPECT_EQ(painted, paintCell(c.shownAs)) << c.name;
        EXPECT_NE(painted, unlike) << c.name;  // the blank is really there
        EXPECT_EQ(paintCell(c.cell, true), paintCell(c.shownAs, true)) << c.name;
    }
    // A second line would show below the first: the lower rows stay white.
    const QImage twoLines = paintCell(QStringLiteral("ab\ncd\nef\ngh"));
    // These are the last two of the 24 pixel rows, where a wrapped second line would land.
    EXPECT_TRUE(isBlank(twoLines.copy(0, kCell.height() - 2, kCell.width(), 2), qRgb(255, 255, 255)));
}

TEST(JobCellDelegate, SelectedCellsFillWithTheHighlight)
{
    // Empty text in a selected cell fills the whole cell with the highlight blue; unselected, the
    // cell stays white.
    EXPECT_TRUE(isBlank(paintCell(QString(), true), qRgb(0, 0, 255)));
    EXPECT_TRUE(isBlank(paintCell(QString()), qRgb(255, 255, 255)));
}

TEST(JobCellDelegate, CutOffCellsShowTheirWholeTextAsATooltip)
{
    // All columns are 80 pixels wide. Column 0 does not fit, column 1 fits, and column 2 holds a
    // line break: its tip shows the whole text, with the break written as <br>.
    QStandardItemModel model(1, 3);
    const QString whole = QStringLiteral("a long company name that does not fit into eighty pixels");
    model.setData(model.index(0, 0), whole);
    model.setData(model.index(0, 1), QStringLiteral("short"));
    model.setData(model.index(0, 2), QStringLiteral("x\ny"));
    QTableView view;
    view.setItemDelegate(new JobCellDelegate(&view));
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(80);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // tipAt sends a tooltip help event to the centre of the cell. It returns the visible tip's
    // text, or an empty string when no tip is shown.
    auto tipAt = [&](int column) {
        const QPoint at = view.visualRect(model.index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A tip goes away only after a while: the cell that fits is asked first.
    EXPECT_EQ(tipAt(1), QString());
    EXPECT_TRUE(tipAt(0).contains(whole));
    EXPECT_TRUE(tipAt(2).contains(QStringLiteral("x<br>y")));
    // The tip is hidden so that it does not stay on screen after this test.
    QToolTip::hideText();
}

}  // namespace
