// JobTableView and JobViewModel: sorting by a title click, the search box, copying, opening
// addresses, row numbers, and the view kept right while the table changes under a sort or search
// (Qt's model tester watching).

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/job_table_model.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "data/data_file.h"
#include "tests/support/fake_host.h"
#include "tests/support/memory_bytes.h"

namespace {

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

class JobTableViewTest : public testing::Test {
protected:
    // The view makes its own JobViewModel over the JobTableModel, and the tester watches that view
    // model. The search box comes from the view but is placed in the window.
    void SetUp() override
    {
        model = std::make_unique<JobTableModel>(table);
        window = std::make_unique<QWidget>();
        window->resize(900, 500);
        view = new JobTableView(*model, window.get());
        view->setGeometry(0, 40, 900, 460);
        box = view->createSearchBox(window.get());
        box->setGeometry(700, 4, 136, 32);
        rows = qobject_cast<JobViewModel*>(view->model());
        ASSERT_NE(rows, nullptr);
        tester =
            std::make_unique<QAbstractItemModelTester>(rows, QAbstractItemModelTester::FailureReportingMode::Warning);
        window->show();
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        view->grab();
        EXPECT_TRUE(collector.warnings.isEmpty()) << collector.warnings.join('\n').toStdString();
        // The tester is released before the window, which as the parent destroys the view.
        tester.reset();
        window.reset();
    }

    // Appends a row of UTF-8 cells.
    void add(const std::vector<const char*>& cells)
    {
        // The GBK strings must outlive the views passed to appendRow, so they are kept in a local
        // vector until the call returns.
        std::vector<std::string> gbkCells;
        for (const char* c : cells) gbkCells.push_back(gbk(c));
        table.appendRow(std::vector<std::string_view>(gbkCells.begin(), gbkCells.end()));
    }
    // A column as the view shows it.
    QStringList shownColumn(int column) const
    {
        QStringList cells;
        for (int r = 0; r < rows->rowCount(); ++r) cells << rows->index(r, column).data().toString();
        return cells;
    }
    // The table rows behind the view's rows.
    std::vector<int> shownRows() const
    {
        std::vector<int> result;
        // tableRow maps a view row to its row in the table, which is the row order that sorting
        // and searching change.
        for (int r = 0; r < rows->rowCount(); ++r) result.push_back(rows->tableRow(r));
        return result;
    }
    void clickTitle(int column)
    {
        QHeaderView* header = view->horizontalHeader();
        // The click lands in the middle of the column's title section.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        waitForSort();
    }
    void waitForSort()
    {
        // A sort may finish later, which sortPending shows. The loop polls every 5 ms for at most
        // 500 rounds, about 2.5 s, and then fails the test.
        for (int i = 0; i < 500 && rows->sortPending(); ++i) QTest::qWait(5);
        ASSERT_FALSE(rows->sortPending());
    }
    void search(const QString& text)
    {
        box->setText(text);
        QCoreApplication::processEvents();  // the search runs at once on a small table
    }
    QString copied()
    {
        // The clipboard is cleared first, so a copy that did nothing reads as empty instead of old
        // text.
        QApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }

    WarningCollector collector;
    JobTable table;
    std::unique_ptr<JobTableModel> model;
    std::unique_ptr<QWidget> window;
    JobTableView* view = nullptr;
    QLineEdit* box = nullptr;
    JobViewModel* rows = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

struct SortCase {
    const char* name;
    std::vector<const char*> cells;  // column 1, one a row
    std::vector<int> ascending;      // table rows in the view
    std::vector<int> descending;
};
// gtest then names each case by its name instead of dumping its bytes.
void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobTableViewSort : public JobTableViewTest, public testing::WithParamInterface<SortCase> {};

TEST_P(JobTableViewSort, TitleClicksSortUpDownThenBackToTheTablesOrder)
{
    const SortCase& c = GetParam();
    // Each sort case fills column 1, with "x" in column 0.
    for (const char* cell : c.cells) add({"x", cell});
    const std::vector<int> tableOrder = shownRows();
    QSignalSpy status(view, &JobTableView::viewStatusChanged);

    // The first click sorts ascending, the second descending, and the third removes the indicator
    // (section -1), restores the table order and empties the status.
    clickTitle(1);
    EXPECT_EQ(shownRows(), c.ascending);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view->viewStatus(), utf8("已按“薪资 1”升序排列（仅视图）"));
    ASSERT_FALSE(status.isEmpty());
    // The last viewStatusChanged must carry the same text that viewStatus returns.
    EXPECT_EQ(status.last().at(0).toString(), view->viewStatus());

    clickTitle(1);
    EXPECT_EQ(shownRows(), c.descending);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->viewStatus(), utf8("已按“薪资 1”降序排列（仅视图）"));

    clickTitle(1);
    EXPECT_EQ(shownRows(), tableOrder);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), -1);
    EXPECT_EQ(view->viewStatus(), QString());
}

// Numbers trace: -3(6), 900(3), 7000(0), 7000(4), 12000(2), 1.25e+006(5), then the empty cell (1).
// In descending order the tie still keeps 0 before 4, and the empty cell stays last. In the mixed
// case, text order puts "10" before "100" before "9" before "abc".
const SortCase kSortCases[] = {
    // Numbers by value (cleaned salaries); equal values keep the table's order; empty cells last.
    {"Numbers", {"7000", "", "12000", "900", "7000", "1.25e+006", "-3"}, {6, 3, 0, 4, 2, 5, 1}, {5, 2, 0, 4, 3, 6, 1}},
    // Chinese text in pinyin order: a(阿), b(北), q(青), z(张).
    {"ChineseCollation",
     {"张三科技", "北京公司", "", "阿里", "青岛海纳", "北京公司"},
     {3, 1, 5, 4, 0, 2},
     {0, 4, 1, 5, 3, 2}},
    // One cell that is not a number makes the whole column text.
    {"MixedIsText", {"10", "9", "abc", "100"}, {0, 3, 1, 2}, {2, 1, 3, 0}},
    {"AllEmpty", {"", ""}, {0, 1}, {0, 1}},
};

// The name lambda uses each case's name as its test name.
INSTANTIATE_TEST_SUITE_P(Columns, JobTableViewSort, testing::ValuesIn(kSortCases),
                         [](const testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST_F(JobTableViewTest, RowNumbersAreTheTablesRows)
{
    for (const char* cell : {"3", "1", "2"}) add({"x", cell});
    EXPECT_TRUE(view->verticalHeader()->isVisibleTo(window.get()));
    clickTitle(1);
    // The header numbers are table rows counted from 1: after sorting 3,1,2, view row 0 is table
    // row 1, shown as 2, and view row 2 is table row 0, shown as 1.
    EXPECT_EQ(rows->headerData(0, Qt::Vertical).toInt(), 2);
    EXPECT_EQ(rows->headerData(2, Qt::Vertical).toInt(), 1);
}

TEST_F(JobTableViewTest, SavingAfterASortWritesTheTablesOrder)
{
    for (const char* cell : {"3", "1", "2"}) add({"x", cell});
    // These bytes are taken before sorting; the saved file must match them, and the table's own
    // cells must not move.
    const Text before = dataFileBytes(table);
    clickTitle(1);
    ASSERT_EQ(shownRows(), (std::vector<int>{1, 2, 0}));

    ScratchDir scratch;
    FakeHost host;
    host.dataDir = scratch.path();
    // The host's queued input answers the file-name prompt with "saved".
    host.inputAnswers.push_back("saved");
    saveDataFile(host, table);
    QFile saved(QString::fromStdString(scratch.path("saved.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), before);
    EXPECT_EQ(table.cellText(0, 1), "3");
}

TEST_F(JobTableViewTest, SearchShowsTheRowsHoldingTheTextAndEscClearsIt)
{
    add({"Java开发", "7000", "青岛海纳云"});
    add({"java", "", "济南"});
    add({"C++", "JAVA"});
    add({"中文"});     // GBK D6 D0 CE C4: "形" (D0 CE) straddles its two characters
    add({"乤"});       // GBK 81 61: its second byte is an "a"
    add({"ab", "c"});  // "bc" would straddle two cells

    // Typed a letter at a time: each text goes on from the one before.
    for (const char* typed : {"j", "ja", "jav", "java"}) search(typed);
    // Matching ignores ASCII case and looks in every cell. Row 2 matches only through its column 1
    // "JAVA".
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view->viewStatus(), utf8("显示 3 / 共 6 行"));
    search(utf8("java开"));
    EXPECT_EQ(shownRows(), (std::vector<int>{0}));
    search(utf8("海纳"));
    EXPECT_EQ(shownRows(), (std::vector<int>{0}));
    search(utf8("形"));
    // A match must start and end on character boundaries, so bytes that span two characters never
    // count.
    EXPECT_TRUE(shownRows().empty());
    search("a");
    // Row 4 holds an "a" byte only as the second half of a character, so it does not match; rows
    // 0, 1, 2 and 5 do.
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 2, 5}));
    search("bc");
    // A match must lie inside one cell and never join the end of one cell to the start of the
    // next.
    EXPECT_TRUE(shownRows().empty());
    search(utf8("😀"));  // no GBK form: nothing can hold it
    EXPECT_TRUE(shownRows().empty());
    // The status shows the rows shown out of the table's total.
    EXPECT_EQ(view->viewStatus(), utf8("显示 0 / 共 6 行"));

    box->setFocus();
    // Escape in the box clears the text, which clears the search and its part of the status.
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(rows->rowCount(), 6);
    EXPECT_EQ(view->viewStatus(), QString());
}

TEST_F(JobTableViewTest, CtrlFGoesToTheSearchBox)
{
    EXPECT_EQ(box->objectName(), QStringLiteral("SearchBox"));
    EXPECT_EQ(box->placeholderText(), utf8("搜索"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(JobTableViewTest, SearchAndSortTogether)
{
    // Trace: rows 0..4 are "a" with 5, 3, empty, 4, 1, and row 5 is "b" with 2 and is filtered
    // out. Ascending gives 1(4), 3(1), 4(3), 5(0), then the empty cell (2). Descending gives 0, 3,
    // 1, 4 and still puts 2 last. A third click restores the table order.
    for (const char* cell : {"5", "3", "", "4", "1"}) add({"a", cell});
    add({"b", "2"});
    clickTitle(1);
    search("a");
    EXPECT_EQ(shownRows(), (std::vector<int>{4, 1, 3, 0, 2}));
    // With both active, the status joins the search count and the sort note.
    EXPECT_EQ(view->viewStatus(), utf8("显示 5 / 共 6 行；已按“薪资 1”升序排列（仅视图）"));
    clickTitle(1);
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 3, 1, 4, 2}));
    clickTitle(1);
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(JobTableViewTest, CopiesSelectedRowsAsTabSeparatedTextWithTitles)
{
    // A cell with a tab, a line break or a quote is quoted, with inner quotes doubled. Rows end
    // with \r\n, the title line comes first, and all 13 columns are written, so row 0 ends in nine
    // tabs. Row 1 is not selected and is skipped.
    add({"plain", "tab\there", "line\nbreak", "say \"hi\""});
    add({"skipped"});
    add({"cr\r\nlf", "", "青岛"});
    view->selectionModel()->select(QItemSelection(rows->index(0, 0), rows->index(0, 12)), QItemSelectionModel::Select);
    view->selectionModel()->select(QItemSelection(rows->index(2, 0), rows->index(2, 12)), QItemSelectionModel::Select);
    const QString titles = utf8(
        "发布时间 0\t薪资 1\t公司名称 2\t公司规模 3\t公司类型 4\t招聘人数 5\t学历要求 6\t"
        "工作城市 7\t页面url 8\t公司url 9\t职位名称 10\t公司行业 11\t工作经验 12\r\n");
    const QString nineEmpty = QStringLiteral("\t\t\t\t\t\t\t\t\t");
    EXPECT_EQ(copied(), titles + utf8("plain\t\"tab\there\"\t\"line\nbreak\"\t\"say \"\"hi\"\"\"") + nineEmpty +
                            "\r\n" + utf8("\"cr\r\nlf\"\t\t青岛\t") + nineEmpty + "\r\n");
}

TEST_F(JobTableViewTest, CopiesSelectedCellsUnderTheirTitlesInTheViewsOrder)
{
    // After the sort, view rows 0 to 2 hold 1, 2 and 3. Only the selected columns 1 and 2 are
    // written, in view order, and the one cell not selected, column 2 of the last row, is written
    // empty.
    for (const char* cell : {"3", "1", "2"}) add({"x", cell, "c"});
    clickTitle(1);
    view->selectionModel()->select(QItemSelection(rows->index(0, 1), rows->index(1, 2)), QItemSelectionModel::Select);
    view->selectionModel()->select(rows->index(2, 1), QItemSelectionModel::Select);
    EXPECT_EQ(copied(), utf8("薪资 1\t公司名称 2\r\n1\tc\r\n2\tc\r\n3\t\r\n"));
}

TEST_F(JobTableViewTest, CtrlASelectsEveryRow)
{
    for (int i = 0; i < 5; ++i) add({"x"});
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A must select all five rows as whole rows.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 5);
}

// Records the addresses handed to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public slots:
    // The slot name matches the "open" string given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(JobTableViewTest, DoubleClickOpensHttpAddressesOnly)
{
    // Row 0 has http and https addresses in columns 8 and 9. Row 1 has an https address in column
    // 0 and other schemes in 8 and 9. Handlers for all four schemes record any open, so only the
    // two from row 0 may arrive.
    add({"x", "", "", "", "", "", "", "", "https://jobs.51job.com/1.html", "http://co.example/2"});
    add({"https://in.wrong.column/", "", "", "", "", "", "", "", "javascript:alert(1)", "file:///etc/passwd"});
    BrowserStandIn browser;
    for (const char* scheme : {"http", "https", "file", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    for (int row : {0, 1}) {
        // The signal is emitted directly for each cell instead of simulating clicks.
        for (int column : {0, 8, 9}) emit view->doubleClicked(rows->index(row, column));
    }
    // The handlers are removed before the recording object goes out of scope.
    for (const char* scheme : {"http", "https", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://jobs.51job.com/1.html"), QUrl("http://co.example/2")}));
}

// The table changing under a sort and a search: appends show at the end, then in their place;
// removals and resets keep the view right; the model tester watches every step.
TEST_F(JobTableViewTest, ChangesUnderASortAndASearchKeepTheViewRight)
{
    // Trace: a5, a3, a4 and b1, sorted ascending with "a" searched, show rows 1, 2, 0.
    for (const char* cell : {"5", "3", "4"}) add({"a", cell});
    add({"b", "1"});
    clickTitle(1);
    search("a");
    ASSERT_EQ(shownRows(), (std::vector<int>{1, 2, 0}));
    {
        JobTable::Batch batch(table);
        add({"a", "2"});
        add({"b", "0"});
    }
    // The new matching row 4 first shows at the end, and row 5 is filtered out. After sortShown it
    // moves to its sorted place at the front.
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 2, 0, 4}));
    QSignalSpy sorted(rows, &JobViewModel::sortShown);
    ASSERT_TRUE(sorted.wait(3000));
    EXPECT_EQ(shownRows(), (std::vector<int>{4, 1, 2, 0}));

    // Deleting table row 1 moves later rows up: a2 becomes row 3 and a4 becomes row 1.
    table.deleteRow(1);  // "3"
    EXPECT_EQ(shownRows(), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(shownColumn(1), QStringList({"2", "4", "5"}));
    // Deleting table rows 0 (a5) and 3 (a2) leaves a4, b1 and b0, so one row of three is shown.
    table.deleteRows({1, 0, 0, 1});  // "5" and "2", a reset
    // The short wait lets queued work from the reset run before sortPending is polled.
    QTest::qWait(20);
    waitForSort();
    EXPECT_EQ(shownColumn(1), QStringList({"4"}));
    EXPECT_EQ(view->viewStatus(), utf8("显示 1 / 共 3 行；已按“薪资 1”升序排列（仅视图）"));
    // A changed cell shows in place under the sort and the search.
    table.setCellText(0, 1, "9");
    EXPECT_EQ(shownColumn(1), QStringList({"9"}));
    table.deleteAllRows();
    QTest::qWait(20);
    waitForSort();
    EXPECT_EQ(rows->rowCount(), 0);
    // After clearing, the status still states the sort, over zero rows.
    EXPECT_EQ(view->viewStatus(), utf8("显示 0 / 共 0 行；已按“薪资 1”升序排列（仅视图）"));
}

TEST_F(JobTableViewTest, AppendsWithoutSortOrSearchPassStraightThrough)
{
    // With no sort and no search, the 10 appends pass straight through as one rowsInserted, and a
    // deletion passes through too.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    {
        JobTable::Batch batch(table);
        for (int i = 0; i < 10; ++i) add({"x"});
    }
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows->rowCount(), 10);
    table.deleteRow(3);
    EXPECT_EQ(rows->rowCount(), 9);
}

TEST(JobTableViewInTheWindow, SearchBoxStandsOnTheTopRowRightOfTheButtons)
{
    ScratchDir scratch;
    // The window gets a run directory inside the scratch directory.
    MainWindow window{scratch.path("run")};
    auto* box = control<QLineEdit>(window, "SearchBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(1104, 8, 136, 32));
    EXPECT_EQ(box->placeholderText(), utf8("搜索"));
    EXPECT_NE(qobject_cast<JobTableView*>(control<QWidget>(window, "JobTable")), nullptr);
}

// What the view shows of the table stands on the window's status line.
TEST(JobTableViewInTheWindow, SearchAndSortShowOnTheStatusLine)
{
    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
    window.show();
    // Each row gets only a column 0 cell.
    for (const char* title : {"Java开发", "C++", "java"}) window.jobTable().appendRow({title});
    auto* box = control<QLineEdit>(window, "SearchBox");
    auto* status = control<QLabel>(window, "StatusLine");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(status, nullptr);

    box->setFocus();
    QTest::keyClicks(box, "java");
    // Keys typed into the box reach the status line through the event loop, so the check polls
    // until the count appears.
    EXPECT_TRUE(processEventsUntil([status] { return status->text().contains(utf8("显示 2 / 共 3 行")); }))
        << status->text().toStdString();
    // The status line starts with the table's row count, followed by the view's part, with "  |  "
    // between them.
    EXPECT_TRUE(status->text().startsWith(utf8("3 行  |  显示 2 / 共 3 行  |  "))) << status->text().toStdString();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([status] { return !status->text().contains(utf8("显示")); }));

    auto* view = control<QTableView>(window, "JobTable");
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    // The title is read from the model, so the expected sort note follows whatever column 0 is
    // named.
    const QString title = view->model()->headerData(0, Qt::Horizontal).toString();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
    const QString note = utf8("已按“%1”升序排列（仅视图）").arg(title);
    EXPECT_TRUE(processEventsUntil([status, note] { return status->text().contains(note); }))
        << status->text().toStdString();
}

}  // namespace

#include "job_table_view_test.moc"
