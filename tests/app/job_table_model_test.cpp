// JobTableModel over JobTable: what the view sees after every kind of change, checked by Qt's
// own model tester and by reading the cells back.

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/job_table_model.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// The strings live in static storage, so the returned views stay valid after the call but only
// until the next call replaces them. A row gets nine cells with the given first cell; the model
// has 13 columns, so the columns past these read empty.
std::vector<std::string_view> rowCells(const std::string& first)
{
    static std::vector<std::string> storage;
    storage = {first,
               gbk("1-1.5万/月"),
               gbk("青岛某某科技有限公司"),
               "",
               "",
               "",
               "",
               gbk("青岛"),
               "https://jobs.51job.com/qingdao/1.html"};
    return std::vector<std::string_view>(storage.begin(), storage.end());
}

class JobTableModelTest : public testing::Test {
protected:
    // The tester runs in Warning mode, so a broken model contract becomes a warning instead of an
    // abort; TearDown fails the test if the collector caught any.
    void SetUp() override
    {
        model = std::make_unique<JobTableModel>(table);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        view.setModel(model.get());
        view.resize(600, 300);
        view.show();
    }
    void TearDown() override
    {
        // Let the view repaint what it was told, then demand a clean report from the tester.
        QCoreApplication::processEvents();
        // grab makes the view paint, so data() runs for every visible cell while the tester is
        // watching.
        view.grab();
        EXPECT_TRUE(collector.warnings.isEmpty()) << collector.warnings.join('\n').toStdString();
        view.setModel(nullptr);
    }

    QString shown(int row, int column) const { return model->index(row, column).data().toString(); }
    // Every appended row gets the same cells except column 0, which the tests read back to tell
    // rows apart.
    void append(const char* first) { table.appendRow(rowCells(first)); }
    // Column 0 of every row as the view sees it.
    QStringList firstColumn() const
    {
        QStringList cells;
        for (int r = 0; r < model->rowCount(); ++r) cells << shown(r, 0);
        return cells;
    }

    WarningCollector collector;
    JobTable table;
    std::unique_ptr<JobTableModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QTableView view;
};

TEST_F(JobTableModelTest, HeaderTitlesAndCellsAreConvertedFromGbk)
{
    const char* titles[] = {"发布时间 0",  "薪资 1",      "公司名称 2", "公司规模 3", "公司类型 4",
                            "招聘人数 5",  "学历要求 6",  "工作城市 7", "页面url 8",  "公司url 9",
                            "职位名称 10", "公司行业 11", "工作经验 12"};
    ASSERT_EQ(model->columnCount(), 13);
    for (int c = 0; c < 13; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c])) << c;
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                      Qt::AlignHorizontal_Mask,
                  Qt::AlignLeft);
    }
    append("06-01");
    EXPECT_EQ(shown(0, 2), QString::fromUtf8("青岛某某科技有限公司"));
    EXPECT_EQ(shown(0, 8), QStringLiteral("https://jobs.51job.com/qingdao/1.html"));
    // Column 12 is past the nine cells given, so it reads as an empty string.
    EXPECT_EQ(shown(0, 12), QString());
    EXPECT_EQ(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    // Bytes that are not GBK still show, as replacement characters.
    table.setCellText(0, 3, std::string("\x81", 1));
    EXPECT_EQ(shown(0, 3), QString(QChar(0xFFFD)));
}

TEST_F(JobTableModelTest, SingleAppendsAndCellChangesReachTheView)
{
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    append("a");
    // insertRow adds an empty row and returns its index. The counts below show that append and
    // insertRow each send one rowsInserted, append sends no dataChanged, and each setCellText
    // sends one.
    const int row = table.insertRow();
    table.setCellText(row, 0, "b");
    table.setCellText(row, 5, gbk("若干"));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(firstColumn(), QStringList({"a", "b"}));
    EXPECT_EQ(shown(1, 5), QString::fromUtf8("若干"));
    // A missing row or column changes nothing and tells nothing.
    table.setCellText(7, 0, "x");
    table.setCellText(0, 13, "x");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(JobTableModelTest, DeletingRowsMovesLaterRowsUp)
{
    for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) append(name);
    // Trace: r0..r4, deleting row 1 gives r0 r2 r3 r4; deleting row 3 drops r4; row 9 does not
    // exist and is ignored. deleteRows takes one flag per row, so {0,1,0} drops r2, leaving r0 r3.
    // After r5 is appended, {1,0,1} drops r0 and r5, leaving r3. A second deleteAllRows on an
    // empty table changes nothing.
    table.deleteRow(1);
    EXPECT_EQ(firstColumn(), QStringList({"r0", "r2", "r3", "r4"}));
    table.deleteRow(3);
    table.deleteRow(9);
    EXPECT_EQ(firstColumn(), QStringList({"r0", "r2", "r3"}));
    table.deleteRows({0, 1, 0});
    EXPECT_EQ(firstColumn(), QStringList({"r0", "r3"}));
    append("r5");
    table.deleteRows({1, 0, 1});
    EXPECT_EQ(firstColumn(), QStringList({"r3"}));
    table.deleteAllRows();
    EXPECT_EQ(model->rowCount(), 0);
    table.deleteAllRows();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(JobTableModelTest, BatchesTellTheViewOnceAtTheirEnd)
{
    append("old0");
    append("old1");
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    {
        // Until the outer batch ends, the model still counts 2 rows and sends no insert. The
        // nested batch ending does not flush. At the end, the 101 appends arrive as one
        // rowsInserted, and the two cell edits, one on an old row and one on a new row, arrive as
        // one dataChanged, with no reset: 2 + 100 + 1 = 103 rows.
        JobTable::Batch batch(table);
        for (int i = 0; i < 100; ++i) append(std::to_string(i).c_str());
        table.setCellText(1, 0, "changed");
        table.setCellText(50, 0, "fifty");
        {
            JobTable::Batch inner(table);
            append("last");
        }
        EXPECT_EQ(inserted.count(), 0);
        EXPECT_EQ(model->rowCount(), 2);
    }
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->rowCount(), 103);
    EXPECT_EQ(shown(1, 0), "changed");
    EXPECT_EQ(shown(50, 0), "fifty");
    EXPECT_EQ(shown(102, 0), "last");
}

TEST_F(JobTableModelTest, ABatchWithDeletionsIsOneResetFromItsFirstDeletionToItsEnd)
{
    for (const char* name : {"r0", "r1", "r2", "r3"}) append(name);
    QSignalSpy aboutToReset(model.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    {
        JobTable::Batch batch(table);
        append("r4");
        EXPECT_EQ(aboutToReset.count(), 0);
        // The first deletion in a batch begins the reset at once with modelAboutToBeReset; later
        // deletions add nothing, and modelReset comes once, when the batch ends.
        table.deleteRow(0);
        EXPECT_EQ(aboutToReset.count(), 1);
        table.deleteRow(0);
        table.deleteRows({1, 0, 1});
        // The view still counts the rows it knew and may repaint now: rows gone read as empty.
        ASSERT_EQ(model->rowCount(), 4);
        EXPECT_EQ(shown(3, 0), QString());
        view.grab();
        append("r5");
    }
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(firstColumn(), QStringList({"r3", "r5"}));
}

TEST_F(JobTableModelTest, SweepsAreOneRemovalWhenAdjacentElseAReset)
{
    for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) append(name);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // {0,1,1} drops rows 1 and 2, which are next to each other, so one rowsRemoved tells the view,
    // leaving r0 r3 r4. Then {1,0,1} drops r0 and r4, which are not next to each other, so a reset
    // is sent instead.
    table.deleteRows({0, 1, 1});
    ASSERT_EQ(removed.count(), 1);
    // The rowsRemoved arguments are parent, first and last, so this is the span from row 1 to row
    // 2.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(reset.count(), 0);
    table.deleteRows({1, 0, 1});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(firstColumn(), QStringList({"r3"}));
}

TEST_F(JobTableModelTest, AppendsInsideABatchStayUnseenUntilItEnds)
{
    append("old");
    QSignalSpy aboutToInsert(model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    {
        JobTable::Batch batch(table);
        append("new0");
        append("new1");
        EXPECT_EQ(model->rowCount(), 1);
        view.grab();
    }
    ASSERT_EQ(aboutToInsert.count(), 1);
    // At the end of the batch, the two rows are announced as one insert of rows 1 to 2, after the
    // row that was already shown.
    EXPECT_EQ(aboutToInsert.at(0).at(1).toInt(), 1);
    EXPECT_EQ(aboutToInsert.at(0).at(2).toInt(), 2);
    EXPECT_EQ(firstColumn(), QStringList({"old", "new0", "new1"}));
}

TEST_F(JobTableModelTest, ReplacingEveryRowLikeLoadingAFile)
{
    for (const char* name : {"a", "b", "c"}) append(name);
    {
        JobTable::Batch batch(table);
        // Clearing the table and refilling it inside one batch must leave the view with only the
        // new rows.
        table.deleteAllRows();
        for (const char* name : {"x", "y"}) {
            const int row = table.insertRow();
            table.setCellText(row, 0, name);
        }
    }
    EXPECT_EQ(firstColumn(), QStringList({"x", "y"}));
}

TEST(JobTableModelLifetime, StopsListeningWhenDestroyed)
{
    JobTable table;
    {
        JobTableModel model(table);
        table.insertRow();
        EXPECT_EQ(model.rowCount(), 1);
    }
    // The table must stop calling the destroyed model, or this insert and the clear would reach
    // freed memory.
    table.insertRow();  // would reach a destroyed model if it still listened
    table.deleteAllRows();
    EXPECT_EQ(table.rowCount(), 0);
    // A model made over a filled table shows its rows at once.
    table.insertRow();
    // A model made after rows exist shows them at once, without any insert signal.
    JobTableModel late(table);
    EXPECT_EQ(late.rowCount(), 1);
}

}  // namespace
