// SelectionCopy: the copied text is the same whether it is built in one go or a few bytes at a
// time (pieces cut between the two bytes of a character, quotes and line breaks at the edges).

#include <QStringList>

#include <gtest/gtest.h>

#include "app/gbk_qstring.h"
#include "app/selection_copy.h"
#include "data/job_table.h"
#include "text/gbk_codec.h"

namespace {

QString whole(SelectionCopy& copy)
{
    while (!copy.build(1000)) {
    }
    return copy.text();
}

struct CopyCase {
    const char* name;
    std::vector<const char*> cells;  // UTF-8, columns from 0
    QString line;                    // the row's line as copied, without its CR LF
};

TEST(SelectionCopy, BuiltInPiecesGivesTheSameText)
{
    const CopyCase cases[] = {
        {"Plain", {"职位", "java"}, QStringLiteral("职位\tjava")},
        {"Quoted", {"说\"好\"", "x"}, QStringLiteral("\"说\"\"好\"\"\"\tx")},
        {"LineBreak", {"第一行\r\n第二行"}, QStringLiteral("\"第一行\r\n第二行\"\t")},
        {"TabAtTheEnd", {"很长的文字内容\t"}, QStringLiteral("\"很长的文字内容\t\"\t")},
        {"Empty", {"", ""}, QStringLiteral("\t")},
    };
    const QStringList titles = {QStringLiteral("甲"), QStringLiteral("乙")};
    for (const CopyCase& c : cases) {
        JobTable table;
        std::vector<Text> cells;
        for (const char* cell : c.cells) cells.push_back(text::fromUtf8(cell));
        const int row = table.insertRow();
        for (std::size_t i = 0; i < cells.size(); ++i) table.setCellText(row, static_cast<int>(i), cells[i]);
        const std::uint16_t columns = 0b11;
        const QString expected = QStringLiteral("甲\t乙\r\n") + c.line + QStringLiteral("\r\n");
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, SelectionCopy::kPieceBytes}) {
            SelectionCopy copy(table, titles, {{row, columns}}, columns, piece);
            EXPECT_EQ(whole(copy), expected) << c.name << " in pieces of " << piece;
        }
    }
}

TEST(SelectionCopy, UnselectedCellsOfARowAreEmptyFields)
{
    JobTable table;
    table.appendRow({"a", "b", "c"});
    table.appendRow({"d", "e", "f"});
    const QStringList titles = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    SelectionCopy copy(table, titles, {{1, 0b001}, {0, 0b100}}, 0b101);
    EXPECT_EQ(whole(copy), QStringLiteral("A\tC\r\nd\t\r\n\tc\r\n"));
}

}  // namespace
