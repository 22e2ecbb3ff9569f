#include "app/main_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <thread>
#include <utility>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

#include "app/about_box.h"
#include "app/activity_log.h"
#include "app/bundled_icons.h"
#include "app/cleaning_rules_dialog.h"
#include "app/column_width_share.h"
#include "app/command_action.h"
#include "app/crawl_history.h"
#include "app/data_file_list.h"
#include "app/export_folders.h"
#include "app/file_dialog_box.h"
#include "app/gbk_qstring.h"
#include "app/history_window.h"
#include "app/import_dialog.h"
#include "app/path_qstring.h"
#include "settings/search_regions.h"
#include "app/job_table_model.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "app/statistics_window.h"
#include "app/user_guide.h"
#include "app/crawl_settings_dialog.h"
#include "app/crawl_settings_store.h"
#include "crawler/detail_crawl.h"
#include "crawler/import_files.h"
#include "data/csv_export.h"
#include "data/data_cleaning.h"
#include "data/data_file.h"
#include "data/dedupe.h"
#include "data/xlsx_export.h"
#include "history/history_jobs.h"
#include "history/server_password.h"
#include "host/job_pacer.h"

namespace {

// The window's content area at start, and where it is placed; the menu bar adds its height.
constexpr QRect kWindowGeometry(50, 50, 1252, 780);

// Places of the controls at the initial size, inside the area under the menu bar.
constexpr QRect kKeywordBoxPlace(8, 8, 112, 32);
constexpr QRect kCrawlListButtonPlace(128, 8, 136, 32);
constexpr QRect kCrawlDetailsButtonPlace(272, 8, 136, 32);
constexpr QRect kStopButtonPlace(416, 8, 88, 32);
constexpr QRect kClearListButtonPlace(512, 8, 80, 32);
constexpr QRect kSaveButtonPlace(600, 8, 80, 32);
constexpr QRect kCleanButtonPlace(688, 8, 80, 32);
// In line with its neighbours: the first layout had it one pixel lower (top 9), a slip in the form
// it was drawn in that showed as a button out of line.
constexpr QRect kExportCsvButtonPlace(776, 8, 80, 32);
constexpr QRect kExportExcelButtonPlace(864, 8, 88, 32);
constexpr QRect kDedupeButtonPlace(960, 8, 64, 32);
constexpr QRect kStatsButtonPlace(1032, 8, 64, 32);
constexpr QRect kLogBoxPlace(8, 48, 176, 272);
constexpr QRect kDataFileListPlace(8, 320, 176, 432);
constexpr QRect kJobTablePlace(192, 48, 1048, 704);
constexpr QRect kRefreshButtonPlace(96, 712, 80, 32);
constexpr QRect kSearchBoxPlace(1104, 8, 136, 32);
// The bar fills the gap between the top row (which ends at 40) and the table (which starts at 48),
// a pixel clear of each. That leaves no room for its text: the text stands at the right end of the
// status line while a job runs.
constexpr QRect kProgressBarPlace(192, 41, 1048, 6);
constexpr QRect kStatusLinePlace(192, 756, 1048, 20);
constexpr int kProgressTextWidth = 200;
// Thin lines in the gaps of the top row between its groups of buttons: crawl (爬取列表 to 停止),
// table (清空列表 to 数据清洗), files (导出CSV, 导出Excel), analysis (去重, 统计); the search box
// follows. Each stands in the middle of its 8-pixel gap.
constexpr int kGroupGapLines[] = {507, 771, 955, 1099};
constexpr int kGroupLineTop = 10;
constexpr int kGroupLineHeight = 28;

// The window shrinks down to this (and the menu bar's height): every control of the top row (up to the search box, which
// ends at 1240) stays in view, and the file list keeps room for a few names above the refresh
// button. Screens of 1280 pixels and more have room for that width.
constexpr QSize kMinimumWindowSize(1248, 480);
// Before the window is shown its frame is not known; this much is allowed for it.
constexpr QMargins kAssumedFrame(4, 32, 4, 4);

// Progress arriving faster than this is shown together: the bar is wide and costly to paint, and
// moves only a little between two of its paints.
constexpr int kProgressFrameMs = 100;
// A crawl's status line (the row reached, the time left) changes with every row; it is laid out
// and painted again at most this often.
constexpr int kStatusFrameMs = 500;

constexpr const char* kInitialKeyword = "java";
constexpr int kKeywordFontPixels = 16;
constexpr const char* kKeywordFontFamilies[] = {"微软雅黑",     "Microsoft YaHei",    "Noto Sans CJK SC",
                                                "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"};

// "<data file or 新表>[*] — jobcollector"; Qt shows [*] as "*" while the table has unsaved changes.
constexpr const char* kWindowTitle = "%1[*] — jobcollector";
// "<the command running> 42%", or "进度 42%" for a job no command started.
constexpr const char* kProgressText = "%1 %2%";
constexpr const char* kProgressUntitled = "进度";
constexpr const char* kLoadTitle = "载入";
constexpr const char* kHistoryTitle = "历史库";
constexpr const char* kLogPlaceholder = "运行日志：采集、清洗、导出的经过写在这里。";
constexpr const char* kFileListPlaceholder = "数据文件：保存的表格列在这里，点击一个即载入。";
constexpr const char* kFileListTip = "数据文件夹中的文件：点击一个，载入到表格";

constexpr const char* kInputBoxCaption = "请输入：";
constexpr const char* kInputBoxOk = "确认输入(&O)";
constexpr const char* kInputBoxCancel = "取消(&C)";
constexpr const char* kMessageBoxCaption = "信息：";

// Cleaning rules and undo.
constexpr const char* kCleaningRulesCommand = "清洗规则…";
constexpr const char* kUndoCommand = "撤销";
constexpr const char* kAskBeforeCleaning = "清洗将删除%1条（%2%），其中%3%4条。是否继续？";
constexpr const char* kProceed = "继续";
constexpr const char* kAdjustRules = "调整规则…";
constexpr const char* kCancel = "取消";
// Tables from this many rows have their cleaning preview worked out beside the window.
constexpr int kPreviewBesideRows = 20000;
constexpr int kPreviewPumpMs = 5;
// A box at least this wide, and wide enough for its caption next to the title bar's buttons.
constexpr int kMessageBoxMinimumWidth = 280;
constexpr int kTitleBarButtonsWidth = 160;
// Longer lines of a message wrap at this width.
constexpr int kMessageBoxMaximumTextWidth = 560;

constexpr const char* kUnsavedQuestion = "表格有未保存的修改，是否先保存？";
constexpr const char* kSaveAnswer = "保存";
constexpr const char* kDiscardAnswer = "不保存";
constexpr const char* kCancelAnswer = "取消";

constexpr const char* kStatusRows = "%1 行";
constexpr const char* kStatusNewTable = "新表";
constexpr const char* kStatusFromFile = "文件：%1";
constexpr const char* kStatusUnsaved = "未保存";
constexpr const char* kStatusDataFolder = "数据文件夹：%1";
constexpr const char* kStatusSeparator = "  |  ";
constexpr const char* kStatusRegions = "地区：%1";
constexpr const char* kSettingsNotSaved = "采集设置未能保存：%1";

constexpr const char* kJobFailed = "任务意外中止：%1";

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QFont keywordFont(const QFont& base)
{
    QFont font(base);
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kKeywordFontFamilies) {
        if (installed.contains(u8(family))) {
            font.setFamily(u8(family));
            break;
        }
    }
    font.setPixelSize(kKeywordFontPixels);
    font.setWeight(QFont::Normal);
    return font;
}

// QMessageBox sizes itself to its text alone, which can leave too little room for the caption.
void widenForCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int width = std::max(kMessageBoxMinimumWidth,
                               box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
    // Every line of the text in full (a reason on its second line included): the label is at
    // least as wide as its longest line, up to a limit beyond which it wraps, and as tall as the
    // text at that width, whatever size the window system gives the box.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int longest = 0;
        for (const QString& line : box.text().split(QLatin1Char('\n')))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        const int labelWidth = std::min(longest + 2, kMessageBoxMaximumTextWidth);
        label->setMinimumSize(labelWidth, label->heightForWidth(labelWidth));
    }
}

// Tells when another X client destroyed the window's native window. Qt's X11 platform ignores
// that (it only sees the window unmapped), so the window would live on unseen.
class NativeWindowWatch : public QAbstractNativeEventFilter {
public:
    NativeWindowWatch(QWidget& window, std::function<void()> destroyed)
        : window_(window), destroyed_(std::move(destroyed))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The layout of xcb's DestroyNotify event (xcb_destroy_notify_event_t).
        struct DestroyNotify {
            quint8 responseType;
            quint8 pad;
            quint16 sequence;
            quint32 event;
            quint32 window;
        };
        constexpr quint8 kDestroyNotify = 17;
        if (eventType != "xcb_generic_event_t" || !window_.testAttribute(Qt::WA_WState_Created)) return false;
        const auto* notify = static_cast<const DestroyNotify*>(message);
        if ((notify->responseType & 0x7f) == kDestroyNotify && notify->window == window_.internalWinId()) destroyed_();
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> destroyed_;
};

QPushButton* makeButton(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QPushButton(u8(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

MainWindow::MainWindow(const std::string& runDirectory, const std::string& searchHost, DataPlace dataPlace,
                       QWidget* parent)
    : QWidget(parent),
      runDirectory_(runDirectory.empty() ? qstringToPath(QCoreApplication::applicationDirPath()) : runDirectory),
      searchHost_(searchHost)
{
    while (runDirectory_.size() > 1 && runDirectory_.back() == '/') runDirectory_.pop_back();

    installBundledIcons();
    createControls();
    createMenus();
    createStatusLine();
    createShortcuts();
    createActions();
    describeControls();
    createWatches();
    setMinimumSize(kMinimumWindowSize + QSize(0, menuBarHeight_));
    setGeometry(kWindowGeometry.adjusted(0, 0, 0, menuBarHeight_));
    if (QScreen* place = screen())
        setGeometry(fittedGeometry(place->availableGeometry(), kAssumedFrame, menuBarHeight_));
    placeControls();

    connect(&session_, &JobSession::jobStarting, this, &MainWindow::jobStarting);
    connect(&session_, &JobSession::jobEnded, this, &MainWindow::jobEnded);
    connect(&session_, &JobSession::jobFailed, this,
            [this](const QString& reason) { appendLog(qstringToGbk(u8(kJobFailed).arg(reason))); });
    connect(&session_, &JobSession::closeDue, this, &MainWindow::finishClosing);
    connect(&session_, &JobSession::tableJobStarting, this, [this] {
        if (!undoing_) undo_.tableJobStarting();
    });

    // New postings are marked on their row numbers, which tell when a posting was first and last
    // seen.
    history_ = std::make_unique<CrawlHistory>([this](const Text& line) { appendLog(line); });
    tableView_->rows().setRowNumberExtra(
        [this](int row, int role) { return history_->rowHeaderData(document_.table(), row, role); });
    connect(history_.get(), &CrawlHistory::marksChanged, this, [this] { tableView_->rows().rowNumbersChanged(); });

    // Once the controls exist: choose (and create) the data directory and list it.
    dataDirectory_ = chooseDataDirectory(runDirectory_, dataPlace, qstringToPath(QCoreApplication::applicationName()));
    removeLeftoverTemporaryFiles(dataDirectory_);
    removeExportLeftovers();
    setDataFileListDirectory(dataDirectory_);
    regionsStatus_ = regionNames(loadCrawlSettings());
    updateStatusLine();
}

MainWindow::~MainWindow()
{
    if (QWindow* native = windowHandle()) native->removeEventFilter(this);
    tableView_->rows().setRowNumberExtra(nullptr);
    tableView_->setModel(nullptr);
    history_.reset();  // writes what the crawls left queued
}

// ---- The crawl history ----

void MainWindow::crawlBegun(const Text& keyword, const std::string& regionCode)
{
    history_->setLocation(historyLocation(*this));
    history_->crawlBegun(keyword, regionCode);
    const auto remember = [](std::vector<Text>& list, const Text& item) {
        if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    };
    remember(crawledKeywords_, keyword);
    remember(crawledRegions_, regionNameText(regionCode));
}

void MainWindow::rowsCollected(int firstRow, int count)
{
    history_->rowsCollected(document_.table(), firstRow, count, this);
}

void MainWindow::rowCompleted(int row)
{
    history_->rowCompleted(document_.table(), row);
}

void MainWindow::crawlEnded(int pages)
{
    history_->crawlEnded(pages);
}

void MainWindow::showHistoryWindow()
{
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(this);
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(historyWindow_, &HistoryWindow::loadRequested, this, &MainWindow::loadFromHistory);
        connect(historyWindow_, &HistoryWindow::exportRequested, this, &MainWindow::exportFromHistory);
    }
    historyWindow_->showHistory(historyLocation(*this));
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

HistoryWindow* MainWindow::historyWindow() const
{
    return historyWindow_.data();
}

void MainWindow::loadFromHistory(const PostingQuery& query)
{
    if (jobRunning() || !document_.mayDrop()) return;
    const HistoryLocation where = historyLocation(*this);
    bool loaded = false;
    std::vector<std::string> urls;
    commandTitle_ = u8(kHistoryTitle);
    runJob(JobKind::edit, [this, &where, &query, &loaded, &urls] {
        loaded = loadHistoryIntoTable(*this, document_.table(), where, query, query.onlyNew ? &urls : nullptr);
    });
    commandTitle_.clear();
    if (!loaded) return;
    if (query.onlyNew) history_->markNew(urls);
    // The table comes from no data file, and is not saved in one yet.
    tableIsFile(std::string());
    dataFileList_->setChosenFile(std::string());
    tableChanged();
}

void MainWindow::exportFromHistory(const PostingQuery& query)
{
    const HistoryLocation where = historyLocation(*this);
    commandTitle_ = u8(kHistoryTitle);
    runJob(JobKind::other, [this, &where, &query] { exportHistory(*this, where, query, HistoryExport::csv); });
    commandTitle_.clear();
}

void MainWindow::createStatusLine()
{
    statusLine_ = new QLabel(controlArea_);
    statusLine_->setObjectName(QStringLiteral("StatusLine"));
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // What the view shows of the table (a search, a sort) goes on the status line too.
    connect(tableView_, &JobTableView::viewStatusChanged, this, &MainWindow::setViewStatus);

    // Any change of the table's rows or cells is a change to save; loading, saving and clearing
    // mark the table as matching a file (or as new) afterwards.
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, &MainWindow::tableChanged);
    connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, &MainWindow::tableChanged);
    connect(model_.get(), &QAbstractItemModel::dataChanged, this, &MainWindow::tableChanged);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &MainWindow::tableChanged);
}

void MainWindow::createWatches()
{
    nativeWatch_ = std::make_unique<NativeWindowWatch>(*this, [this] {
        if (gone_) return;
        gone_ = true;
        QTimer::singleShot(0, this, &MainWindow::windowGone);
    });
    QCoreApplication::instance()->installNativeEventFilter(nativeWatch_.get());

    // A frame's timer: at its end, what waits is shown and the next frame begins.
    const auto frameTimer = [this](int ms, bool& pending, const std::function<void()>& show) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(ms);
        connect(timer, &QTimer::timeout, this, [timer, &pending, show] {
            if (!pending) return;
            show();
            timer->start();
        });
        return timer;
    };
    progressTimer_ = frameTimer(kProgressFrameMs, progressPending_, [this] { showProgress(); });
    statusTimer_ = frameTimer(kStatusFrameMs, statusPending_, [this] { updateStatusLine(); });
}

void MainWindow::createShortcuts()
{
    connect(keywordBox_, &QLineEdit::returnPressed, crawlListButton_, &QPushButton::click);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, refreshButton_, &QPushButton::click);
    importAction_ = new QAction(QString::fromUtf8("导入网页…"), this);
    importAction_->setObjectName(QStringLiteral("ImportAction"));
    importAction_->setIcon(themeIcon("document-open"));
    importAction_->setShortcut(QKeySequence::Open);
    importAction_->setShortcutContext(Qt::WindowShortcut);
    // The first item of 文件; it waits while a job runs.
    fileMenu_->insertAction(fileMenu_->actions().value(0), importAction_);
    jobCommands_.push_back(importAction_);
    titleJobsOf(importAction_);
    connect(importAction_, &QAction::triggered, this, &MainWindow::chooseAndImportPages);
}

void MainWindow::chooseAndImportPages()
{
    if (jobRunning()) return;
    const QStringList chosen = chooseImportPaths(this, lastImportFolder_);
    if (chosen.isEmpty()) return;
    lastImportFolder_ = QFileInfo(chosen.first()).absolutePath();
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) paths.push_back(qstringToPath(path));
    importPages(paths);
}

bool MainWindow::importPages(const std::vector<std::string>& paths)
{
    JobTable& table = document_.table();
    if (jobRunning()) return false;
    undo_.expect(qstringToGbk(QString::fromUtf8("导入网页")));
    return runJob(JobKind::crawl, [this, &table, paths] { importFiles(*this, table, paths); });
}

QRect MainWindow::fittedGeometry(const QRect& available, const QMargins& frame, int menuBarHeight)
{
    const QRect first = kWindowGeometry.adjusted(0, 0, 0, menuBarHeight);
    const QSize minimum = kMinimumWindowSize + QSize(0, menuBarHeight);
    const QRect room = available.marginsRemoved(frame);
    if (room.contains(first)) return first;
    const QSize size = first.size().boundedTo(room.size()).expandedTo(minimum);
    const int x = std::max(room.left(), std::min(first.x(), room.right() + 1 - size.width()));
    const int y = std::max(room.top(), std::min(first.y(), room.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void MainWindow::fitIntoScreen()
{
    // Once shown, the real frame is known: fit again if the window does not fit with it.
    QWindow* native = windowHandle();
    QScreen* place = screen();
    if (!native || !place) return;
    const QMargins frame = native->frameMargins();
    if (frame.isNull()) return;
    const QRect available = place->availableGeometry();
    if (available.contains(geometry().marginsAdded(frame))) return;
    setGeometry(fittedGeometry(available, frame, menuBarHeight_));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    closeConfirmed_ = false;
    gone_ = false;
    if (QWindow* native = windowHandle()) native->installEventFilter(this);
    if (!fitted_) {
        fitted_ = true;
        QTimer::singleShot(0, this, &MainWindow::fitIntoScreen);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The native window is going away while the window was never closed: another program
    // destroyed it. (A close hides the window first, so closing never comes here.)
    if (watched == windowHandle() && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
        !gone_) {
        QTimer::singleShot(0, this, &MainWindow::windowGone);
        gone_ = true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::createControls()
{
    controlArea_ = new QWidget(this);
    controlArea_->setObjectName(QStringLiteral("ControlArea"));
    QWidget* const area = controlArea_;

    keywordBox_ = new QLineEdit(u8(kInitialKeyword), area);
    keywordBox_->setObjectName(QStringLiteral("KeywordBox"));
    keywordBox_->setFont(keywordFont(font()));

    crawlListButton_ = makeButton(area, "CrawlListButton", "爬取列表");
    crawlDetailsButton_ = makeButton(area, "CrawlDetailsButton", "爬取详情");
    stopButton_ = makeButton(area, "StopButton", "停止");
    clearListButton_ = makeButton(area, "ClearListButton", "清空列表");
    saveButton_ = makeButton(area, "SaveButton", "保存");
    cleanButton_ = makeButton(area, "CleanButton", "数据清洗");
    exportCsvButton_ = makeButton(area, "ExportCsvButton", "导出CSV");
    exportExcelButton_ = makeButton(area, "ExportExcelButton", "导出Excel");
    dedupeButton_ = makeButton(area, "DedupeButton", "去重");
    statsButton_ = makeButton(area, "StatsButton", "统计");

    logBox_ = new ActivityLog(area);
    // The row count during a crawl.
    connect(logBox_, &ActivityLog::linesShown, this, &MainWindow::updateStatusLine);
    dataFileList_ = new DataFileList(area);

    model_ = std::make_unique<JobTableModel>(document_.table());
    tableView_ = new JobTableView(*model_, area);
    tableView_->setObjectName(QStringLiteral("JobTable"));
    // A wider window widens every column alike, leaving no blank band beside the last one.
    new ColumnWidthShare(*tableView_);
    // Ctrl+F is the 搜索 command's (createMenus).
    searchBox_ = tableView_->createSearchBox(area, false);

    // The refresh button sits on the list's lower part, so it must be above the list.
    refreshButton_ = makeButton(area, "RefreshButton", "刷新");
    refreshButton_->raise();

    progressBar_ = new QProgressBar(area);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->hide();
    progressText_ = new QLabel(area);
    progressText_->setObjectName(QStringLiteral("ProgressText"));
    progressText_->setTextFormat(Qt::PlainText);
    progressText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressText_->hide();

    for (int x : kGroupGapLines) {
        auto* line = new QFrame(area);
        line->setObjectName(QStringLiteral("GroupLine"));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(x, kGroupLineTop, 2, kGroupLineHeight);
        groupLines_.push_back(line);
    }
    refreshButton_->setIcon(themeIcon("view-refresh"));

    connect(refreshButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { refreshDataFileList(); }); });
    connect(dataFileList_, &DataFileList::fileSelected, this, &MainWindow::loadEntry);
    connect(dataFileList_, &DataFileList::chosenFileClicked, this, [this](const std::string& name) {
        // A click on the chosen entry selects nothing new; while the table differs from that
        // file, it loads the file again.
        if (document_.unsaved() && !jobRunning()) loadEntry(name);
    });
}

void MainWindow::titleJobsOf(QAction* command)
{
    connect(command, &QAction::triggered, this, [this, command] {
        commandTitle_ = command->text();
        commandTitle_.remove(QChar(0x2026));  // the "…" of a command that asks first
    });
    titledCommands_.push_back(command);
}

void MainWindow::describeControls()
{
    // Connected after every command's work: a job started otherwise later has no title.
    for (QAction* command : titledCommands_)
        connect(command, &QAction::triggered, this, [this] { commandTitle_.clear(); });

    // Names a screen reader says for each control: a button's text, unless it says too little.
    for (QPushButton* button : controlArea_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->setAccessibleName(button->text());
    const std::pair<QWidget*, const char*> names[] = {
        {menuBar_, "菜单栏"},
        {keywordBox_, "搜索关键词"},
        {logBox_, "运行日志"},
        {dataFileList_, "数据文件列表"},
        {refreshButton_, "刷新文件列表"},
        {tableView_, "职位表格"},
        {searchBox_, "在表格中搜索"},
        {progressBar_, "任务进度"},
        {progressText_, "任务进度"},
        {statusLine_, "状态栏"},
    };
    for (const auto& [widget, name] : names) widget->setAccessibleName(u8(name));
    for (QFrame* line : groupLines_) line->setAccessibleName(u8("按钮分组线"));

    // The two panes on the left say what they are for while they are empty.
    logBox_->setPlaceholderText(u8(kLogPlaceholder));
    logBox_->setToolTip(u8("运行日志"));
    dataFileList_->setPlaceholderText(u8(kFileListPlaceholder));
    dataFileList_->setToolTip(u8(kFileListTip));
    // Their frames show the focus as the boxes' do (the style draws none around them).
    for (QWidget* pane : {static_cast<QWidget*>(logBox_), static_cast<QWidget*>(dataFileList_)}) {
        pane->setStyleSheet(QStringLiteral("#%1 { border: 1px solid palette(mid); }"
                                           " #%1:focus { border: 1px solid palette(highlight); }")
                                .arg(pane->objectName()));
    }

    // Tab goes through the controls as they stand: the top row from left to right, then the
    // left column from top to bottom, then the table.
    QWidget* const order[] = {keywordBox_,    crawlListButton_,    crawlDetailsButton_, stopButton_,
                              clearListButton_, saveButton_,       cleanButton_,        exportCsvButton_,
                              exportExcelButton_, dedupeButton_,   statsButton_,        searchBox_,
                              logBox_,        dataFileList_,       refreshButton_,      tableView_};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QAction* MainWindow::addJobCommand(QMenu* menu, QAction* action)
{
    menu->addAction(action);
    jobCommands_.push_back(action);
    // Before the caller connects the command's work: the title is known when its job starts.
    titleJobsOf(action);
    return action;
}

void MainWindow::createMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MenuBar"));
    fileMenu_ = menuBar_->addMenu(u8("文件(&F)"));
    editMenu_ = menuBar_->addMenu(u8("编辑(&E)"));
    crawlMenu_ = menuBar_->addMenu(u8("采集(&C)"));
    dataMenu_ = menuBar_->addMenu(u8("数据(&D)"));
    helpMenu_ = menuBar_->addMenu(u8("帮助(&H)"));
    menuBarHeight_ = menuBar_->sizeHint().height();

    // 文件
    QAction* save = addJobCommand(fileMenu_, makeCommand(this, "SaveAction", u8("保存"), QKeySequence::Save, "document-save"));
    connect(save, &QAction::triggered, this, [this] { saveTable(); });
    bindButton(saveButton_, save);
    JobTable& table = document_.table();
    QAction* exportCsvAction = addJobCommand(fileMenu_, makeCommand(this, "ExportCsvAction", u8("导出CSV…"), QKeySequence(), "text-csv"));
    connect(exportCsvAction, &QAction::triggered, this,
            [this, &table] { runJob(JobKind::output, [this, &table] { exportCsv(*this, table); }); });
    bindButton(exportCsvButton_, exportCsvAction);
    QAction* exportExcelAction = addJobCommand(fileMenu_, makeCommand(this, "ExportExcelAction", u8("导出Excel…"), QKeySequence(), "x-office-spreadsheet"));
    connect(exportExcelAction, &QAction::triggered, this,
            [this, &table] { runJob(JobKind::output, [this, &table] { exportExcel(*this, table); }); });
    bindButton(exportExcelButton_, exportExcelAction);
    fileMenu_->addSeparator();
    QAction* quit = makeCommand(this, "QuitAction", u8("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), "application-exit");
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    fileMenu_->addAction(quit);

    // 编辑: copying and selecting work on the text box that has the focus, otherwise on the table.
    QAction* copy = makeCommand(this, "CopyAction", u8("复制"), QKeySequence::Copy, "edit-copy");
    connect(copy, &QAction::triggered, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focused)) {
            line->copy();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
            text->copy();
        } else {
            tableView_->copySelection();
        }
    });
    editMenu_->addAction(copy);
    QAction* selectAll = makeCommand(this, "SelectAllAction", u8("全选"), QKeySequence::SelectAll, "edit-select-all");
    connect(selectAll, &QAction::triggered, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focused)) {
            line->selectAll();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
            text->selectAll();
        } else {
            tableView_->setFocus(Qt::ShortcutFocusReason);
            tableView_->selectAll();
        }
    });
    editMenu_->addAction(selectAll);
    QAction* find = makeCommand(this, "FindAction", u8("搜索"), QKeySequence::Find, "edit-find");
    connect(find, &QAction::triggered, tableView_, &JobTableView::focusSearchBox);
    editMenu_->addAction(find);

    // 采集 (Enter in the keyword box starts the list crawl too)
    QAction* crawlListAction = addJobCommand(crawlMenu_, makeCommand(this, "CrawlListAction", u8("爬取列表"), QKeySequence(), "download"));
    connect(crawlListAction, &QAction::triggered, this, [this, &table] {
        if (jobRunning()) return;
        undo_.expect(qstringToGbk(crawlListButton_->text()));
        runJob(JobKind::crawl, [this, &table] { crawlList(*this, table, searchHost_, crawlTiming_); });
    });
    bindButton(crawlListButton_, crawlListAction);
    QAction* crawlDetailsAction = addJobCommand(crawlMenu_, makeCommand(this, "CrawlDetailsAction", u8("爬取详情"), QKeySequence(), "document-preview"));
    connect(crawlDetailsAction, &QAction::triggered, this, [this, &table] {
        if (jobRunning()) return;
        undo_.expect(qstringToGbk(crawlDetailsButton_->text()));
        runJob(JobKind::crawl, [this, &table] { crawlDetails(*this, table, crawlTiming_); });
    });
    bindButton(crawlDetailsButton_, crawlDetailsAction);
    stopAction_ = makeCommand(this, "StopAction", u8("停止"), QKeySequence(Qt::Key_Escape), "media-playback-stop");
    stopAction_->setEnabled(false);
    connect(stopAction_, &QAction::triggered, this, &MainWindow::requestStop);
    crawlMenu_->addAction(stopAction_);
    bindButton(stopButton_, stopAction_);
    crawlMenu_->addSeparator();
    QAction* crawlSettings =
        addJobCommand(crawlMenu_, makeCommand(this, "CrawlSettingsAction", u8("采集设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), "configure"));
    connect(crawlSettings, &QAction::triggered, this, &MainWindow::openCrawlSettings);

    // 数据
    QAction* clean = addJobCommand(dataMenu_, makeCommand(this, "CleanAction", u8("数据清洗"), QKeySequence(), "edit-clear-all"));
    connect(clean, &QAction::triggered, this, &MainWindow::cleanTable);
    bindButton(cleanButton_, clean);
    QAction* dedupe = addJobCommand(dataMenu_, makeCommand(this, "DedupeAction", u8("去重"), QKeySequence(), "edit-clone"));
    connect(dedupe, &QAction::triggered, this, [this, &table] {
        if (jobRunning()) return;
        undo_.expect(qstringToGbk(dedupeButton_->text()));
        runJob(JobKind::edit, [this, &table] { dedupeJobTable(*this, table); });
    });
    bindButton(dedupeButton_, dedupe);
    const auto statsJob = [this](const std::function<void()>& work) { return runJob(JobKind::other, work); };
    // What the report says of the table's origin: its data file, the crawls that filled it.
    const auto tableSource = [this] {
        ReportSource source;
        source.file = qstringToGbk(pathToQString(document_.source()));
        source.keywords = crawledKeywords_;
        source.regions = crawledRegions_;
        return source;
    };
    QAction* stats = addJobCommand(dataMenu_, makeCommand(this, "StatsAction", u8("统计"), QKeySequence(), "view-statistics"));
    connect(stats, &QAction::triggered, this,
            [this, &table, statsJob, tableSource] { StatisticsWindow::showFor(this, table, *this, statsJob, tableSource); });
    bindButton(statsButton_, stats);
    QAction* report = addJobCommand(
        dataMenu_, makeCommand(this, "StatsReportAction", u8("统计报告…"), QKeySequence(Qt::CTRL | Qt::Key_P),
                               "application-pdf"));
    connect(report, &QAction::triggered, this, [this, &table, statsJob, tableSource] {
        StatisticsWindow::reportFor(this, table, *this, statsJob, tableSource);
    });
    historyAction_ = addJobCommand(dataMenu_, makeCommand(this, "HistoryAction", u8("历史库…"), QKeySequence(Qt::CTRL | Qt::Key_H), "view-history"));
    connect(historyAction_, &QAction::triggered, this, &MainWindow::showHistoryWindow);
    // 清空列表 has no menu item; its button shares a command all the same.
    auto* clear = new QAction(u8("清空列表"), this);
    clear->setObjectName(QStringLiteral("ClearListAction"));
    clear->setIcon(themeIcon("edit-delete"));
    jobCommands_.push_back(clear);
    titleJobsOf(clear);
    connect(clear, &QAction::triggered, this, [this] {
        if (jobRunning() || !document_.mayDrop()) return;
        undo_.expect(qstringToGbk(clearListButton_->text()));
        runJob(JobKind::edit, [this] { clearJobTable(); });
    });
    bindButton(clearListButton_, clear);

    // 帮助
    QAction* guide = makeCommand(this, "UserGuideAction", u8("使用说明"), QKeySequence(Qt::Key_F1), "help-contents");
    connect(guide, &QAction::triggered, this, [this] { showUserGuide(this, pathToQString(dataDirectory_)); });
    helpMenu_->addAction(guide);
    QAction* about = makeCommand(this, "AboutAction", u8("关于"), QKeySequence(), "help-about");
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { showAbout(this); });
    helpMenu_->addAction(about);
}

void MainWindow::placeControls()
{
    // The controls keep their places under the menu bar; the table grows and shrinks with the
    // window, the file list (and the refresh button on it) and the status line follow its lower
    // edge.
    const QSize area(width(), height() - menuBarHeight_);
    menuBar_->setGeometry(0, 0, width(), menuBarHeight_);
    controlArea_->setGeometry(QRect(QPoint(0, menuBarHeight_), area));
    const int extraWidth = area.width() - kWindowGeometry.width();
    const int extraHeight = area.height() - kWindowGeometry.height();
    keywordBox_->setGeometry(kKeywordBoxPlace);
    crawlListButton_->setGeometry(kCrawlListButtonPlace);
    crawlDetailsButton_->setGeometry(kCrawlDetailsButtonPlace);
    stopButton_->setGeometry(kStopButtonPlace);
    clearListButton_->setGeometry(kClearListButtonPlace);
    saveButton_->setGeometry(kSaveButtonPlace);
    cleanButton_->setGeometry(kCleanButtonPlace);
    exportCsvButton_->setGeometry(kExportCsvButtonPlace);
    exportExcelButton_->setGeometry(kExportExcelButtonPlace);
    dedupeButton_->setGeometry(kDedupeButtonPlace);
    statsButton_->setGeometry(kStatsButtonPlace);
    logBox_->setGeometry(kLogBoxPlace);
    dataFileList_->setGeometry(kDataFileListPlace.adjusted(0, 0, 0, extraHeight));
    tableView_->setGeometry(kJobTablePlace.adjusted(0, 0, extraWidth, extraHeight));
    searchBox_->setGeometry(kSearchBoxPlace.translated(extraWidth, 0));
    refreshButton_->setGeometry(kRefreshButtonPlace.translated(0, extraHeight));
    progressBar_->setGeometry(kProgressBarPlace.adjusted(0, 0, extraWidth, 0));
    // While a job shows its progress, its text takes the right end of the status line.
    const QRect statusPlace = kStatusLinePlace.adjusted(0, extraHeight, extraWidth, extraHeight);
    const int textWidth = progressText_->isVisibleTo(this) ? kProgressTextWidth : 0;
    progressText_->setGeometry(statusPlace.adjusted(statusPlace.width() - kProgressTextWidth, 0, 0, 0));
    if (statusLine_) statusLine_->setGeometry(statusPlace.adjusted(0, 0, -textWidth, 0));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// ---- Host ----

void MainWindow::processPendingMessages()
{
    session_.processPendingMessages();
}

void MainWindow::delayProcessingMessages(int ms)
{
    session_.delayProcessingMessages(ms);
}

void MainWindow::requestStop()
{
    session_.requestStop();
}

void MainWindow::writeLog(const Text& line)
{
    logBox_->appendLine(gbkToQString(line));
}

QString MainWindow::logText() const
{
    return logBox_->logText();
}

Text MainWindow::keyword() const
{
    return qstringToGbk(keywordBox_->text());
}

bool MainWindow::askText(const Text& prompt, Text& typed)
{
    if (session_.closing()) return false;
    QInputDialog box(this);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(u8(kInputBoxCaption));
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(gbkToQString(prompt));
    box.setTextValue(gbkToQString(typed));
    box.setOkButtonText(u8(kInputBoxOk));
    box.setCancelButtonText(u8(kInputBoxCancel));
    if (box.exec() != QDialog::Accepted) return false;
    typed = qstringToGbk(box.textValue());
    return true;
}

void MainWindow::showMessage(const Text& message)
{
    if (session_.closing()) return;
    // No owner window: the box stands on its own, modal to the whole program.
    QMessageBox box(QMessageBox::NoIcon, u8(kMessageBoxCaption), gbkToQString(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    box.exec();
}

bool MainWindow::askQuestion(const Text& question)
{
    if (session_.closing()) return false;
    QMessageBox box(QMessageBox::Question, u8(kMessageBoxCaption), gbkToQString(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> MainWindow::chooseSaveFile(const Text& title, const Text& filter,
                                                      const Text& defaultExtension)
{
    if (session_.closing()) return std::nullopt;
    const QString chosen = chooseSaveFileName(this, gbkToQString(title), gbkToQString(filter),
                                              gbkToQString(defaultExtension), pathToQString(lastSavePath_));
    if (chosen.isEmpty()) return std::nullopt;
    lastSavePath_ = qstringToPath(chosen);
    // Before anything is written there: a write cut short leaves its temporary file in that
    // folder, and the next start-up looks for it there.
    rememberExportFolder(lastSavePath_);
    return lastSavePath_;
}

CrawlSettings MainWindow::crawlSettings() const
{
    return loadCrawlSettings();
}

void MainWindow::reportStatus(const Text& status)
{
    // Kept as it came: it is converted only when shown.
    crawlStatus_ = status;
    // The first line shows at once, and so does the end of the status (an empty one); lines that
    // follow faster wait for the status frame's end, the last of them shown then.
    if (!crawlStatus_.empty() && statusTimer_->isActive()) {
        statusPending_ = true;
        return;
    }
    updateStatusLine();
    if (crawlStatus_.empty()) statusTimer_->stop();
    else statusTimer_->start();
}

void MainWindow::openCrawlSettings()
{
    // A dialog opened from inside a running job would hold the job until it closes.
    if (jobRunning()) return;
    // A password kept for this run shows in its field (as dots), so that OK keeps it.
    CrawlSettings shown = loadCrawlSettings();
    shown.historyServer = withRememberedPassword(shown.historyServer);
    CrawlSettingsDialog dialog(shown, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The server's password stays in memory for this run; the settings file never holds it.
    if (!dialog.settings().historyServer.empty())
        rememberServerPassword(dialog.settings().historyServer, dialog.historyPassword());
    QString reason;
    if (!storeCrawlSettings(dialog.settings(), reason)) showMessage(qstringToGbk(u8(kSettingsNotSaved).arg(reason)));
    regionsStatus_ = regionNames(loadCrawlSettings());
    updateStatusLine();
}

void MainWindow::reportProgress(int done, int total)
{
    if (!progressBar_->isVisible()) {
        progressBar_->show();
        progressText_->show();
        placeControls();
    }
    progressDone_ = done;
    progressTotal_ = total;
    progressPending_ = true;
    // The first report shows at once; later ones wait for the progress frame's end.
    if (progressTimer_->isActive()) return;
    showProgress();
    progressTimer_->start();
}

namespace {

// How many whole pixels of the bar's groove value fills.
qint64 filledPixels(const QProgressBar& bar, int value)
{
    const int span = bar.maximum() - bar.minimum();
    if (span <= 0) return 0;
    return static_cast<qint64>(bar.width()) * (value - bar.minimum()) / span;
}

}  // namespace

void MainWindow::showProgress()
{
    progressPending_ = false;
    const int maximum = std::max(progressTotal_, 1);
    const int value = std::clamp(progressDone_, 0, maximum);
    // The bar is painted only when it would look different: a step that leaves its text (when
    // it shows one) and its filled part as they are changes nothing on the screen. Its start and
    // end are always set, so a finished job leaves a full bar.
    const bool looksTheSame = !progressBar_->isTextVisible() && progressBar_->maximum() == maximum &&
                              value != 0 && value != maximum &&
                              filledPixels(*progressBar_, value) == filledPixels(*progressBar_, progressBar_->value());
    if (looksTheSame) return;
    {
        // QProgressBar repaints itself at once (and flushes to the screen) on every visible
        // change; the change waits for the window's next paint with the rest instead.
        progressBar_->setUpdatesEnabled(false);
        progressBar_->setRange(0, maximum);
        progressBar_->setValue(value);
        progressBar_->setUpdatesEnabled(true);
    }
    const int percent = static_cast<int>(100LL * value / maximum);
    const QString text = u8(kProgressText).arg(progressTitle_).arg(percent);
    if (progressText_->text() != text) progressText_->setText(text);
}

// ---- Data file list and table commands ----

void MainWindow::setDataFileListDirectory(const std::string& directory)
{
    dataFileList_->setDirectory(directory);
}

std::string MainWindow::dataFileListDirectory() const
{
    return dataFileList_->directory();
}

std::string MainWindow::chosenFile() const
{
    return dataFileList_->chosenFile();
}

void MainWindow::loadEntry(const std::string& name)
{
    // Loading replaces the table: its unsaved changes are saved or given up first. Saving
    // relists the directory, so the entry is looked up again afterwards.
    if (!document_.mayDrop()) {
        dataFileList_->showChosenFile();
        return;
    }
    dataFileList_->setChosenFile(name);
    const std::string directory = dataFileList_->directory();
    commandTitle_ = u8(kLoadTitle);
    const bool loaded = runJob(JobKind::edit, [this, directory, name] {
        loadChosenDataFile(*this, document_.table(), directory, name);
    });
    commandTitle_.clear();
    if (loaded) {
        crawledKeywords_.clear();
        crawledRegions_.clear();
        tableIsFile(name);
    }
}

void MainWindow::refreshDataFileList()
{
    // The data directory may have been removed while the program runs: make it again.
    ensureDirectory(dataDirectory_);
    setDataFileListDirectory(dataDirectory_);
}

void MainWindow::clearJobTable()
{
    document_.table().deleteAllRows();
    JobPacer pacer(*this);
    document_.table().tidy(pacer);
    crawledKeywords_.clear();
    crawledRegions_.clear();
    tableIsFile(std::string());
    // A new table comes from no file: no entry stays chosen.
    dataFileList_->setChosenFile(std::string());
}

// ---- Unsaved changes and the status line ----

void MainWindow::tableChanged()
{
    if (document_.markChanged()) updateStatusLine();
}

void MainWindow::tableIsFile(const std::string& source)
{
    document_.markIsFile(source);
    updateStatusLine();
}

void MainWindow::setViewStatus(const QString& text)
{
    viewStatus_ = text;
    updateStatusLine();
}

void MainWindow::updateStatusLine()
{
    updateWindowTitle();
    statusPending_ = false;
    if (!statusLine_) return;
    QStringList parts;
    parts << u8(kStatusRows).arg(document_.table().rowCount());
    if (!viewStatus_.isEmpty()) parts << viewStatus_;
    const std::string& source = document_.source();
    parts << (source.empty() ? u8(kStatusNewTable) : u8(kStatusFromFile).arg(pathToQString(source)));
    if (document_.unsaved()) parts << u8(kStatusUnsaved);
    if (!crawlStatus_.empty()) parts << gbkToQString(crawlStatus_);
    parts << u8(kStatusRegions).arg(regionsStatus_);
    parts << u8(kStatusDataFolder).arg(pathToQString(dataDirectory_));
    statusLine_->setText(parts.join(u8(kStatusSeparator)));
}

void MainWindow::updateWindowTitle()
{
    const std::string& source = document_.source();
    const QString title = u8(kWindowTitle).arg(source.empty() ? u8(kStatusNewTable) : pathToQString(source));
    if (windowTitle() != title) setWindowTitle(title);
    // Qt sends the title to the window system again on every call, even with the mark unchanged,
    // and the window manager redraws the frame: only a change is passed on (the status line, and
    // with it this, follows every row a crawl fills).
    if (isWindowModified() != document_.unsaved()) setWindowModified(document_.unsaved());
}

UnsavedAnswer MainWindow::askAboutUnsavedChanges()
{
    QMessageBox box(QMessageBox::Question, u8(kMessageBoxCaption), u8(kUnsavedQuestion), QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* save = box.addButton(u8(kSaveAnswer), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(u8(kDiscardAnswer), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(u8(kCancelAnswer), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    widenForCaption(box);
    box.exec();
    if (box.clickedButton() == save) return UnsavedAnswer::save;
    if (box.clickedButton() == discard) return UnsavedAnswer::discard;
    return UnsavedAnswer::cancel;
}

bool MainWindow::saveTable()
{
    std::optional<std::string> written;
    // A name refused for its form (its reason shown) is offered again for correction, until the
    // table is saved or the name box cancelled.
    std::optional<Text> refused;
    do {
        const Text proposed = refused.value_or(Text());
        if (!runJob(JobKind::other, [this, &written, &proposed, &refused] {
                written = saveDataFile(*this, document_.table(), proposed, &refused);
            })) {
            return false;
        }
    } while (refused);
    if (!written) return false;
    // The file is <typed name>.txt in the data directory; it shows in the list at once, as the
    // chosen entry (the table is that file now), without being loaded.
    std::string file = *written;
    if (file.compare(0, dataDirectory_.size() + 1, dataDirectory_ + "/") == 0) file.erase(0, dataDirectory_.size() + 1);
    tableIsFile(file);
    dataFileList_->setChosenFile(file);
    refreshDataFileList();
    return true;
}

void MainWindow::windowGone()
{
    if (closeConfirmed_ && !jobRunning() && !isVisible()) return;  // closed already
    // Nothing of the window is left to ask from: the question stands on its own.
    hide();
    if (!closeConfirmed_) {
        closeConfirmed_ = true;
        if (!jobRunning()) document_.mayDrop();
    }
    if (jobRunning()) {
        session_.closeWhenJobEnds(false);
        return;
    }
    finishClosing(false);
}

// ---- Jobs ----

void MainWindow::setJobControlsEnabled(bool enabled, bool stoppable)
{
    // The buttons follow their commands.
    for (QAction* command : jobCommands_) command->setEnabled(enabled);
    refreshButton_->setEnabled(enabled);
    dataFileList_->setEnabled(enabled);
    // Esc belongs to the stop command only while a crawl or an export runs; otherwise it stays
    // with the widgets.
    stopAction_->setEnabled(stoppable);
}

bool MainWindow::runJob(JobKind kind, const std::function<void()>& job)
{
    return session_.runJob(kind, job);
}

void MainWindow::jobStarting(JobKind kind)
{
    progressTitle_ = commandTitle_.isEmpty() ? u8(kProgressUntitled) : commandTitle_;
    // Progress of an earlier job that is still waiting to be shown is gone.
    progressTimer_->stop();
    progressPending_ = false;
    progressBar_->setValue(0);
    // Disabling the focused button moves the focus on; it comes back to it after the job.
    focusBeforeJob_ = QApplication::focusWidget();
    setJobControlsEnabled(false, kind == JobKind::crawl || kind == JobKind::output);
    if (undoAction_) undoAction_->setEnabled(false);
}

void MainWindow::jobEnded()
{
    updateUndoAction();
    progressBar_->hide();
    progressText_->hide();
    progressText_->clear();
    placeControls();
    setJobControlsEnabled(true, false);
    const QPointer<QWidget> focused = focusBeforeJob_;
    focusBeforeJob_.clear();
    if (focused && focused->isEnabled() && focused->isVisible() && isActiveWindow()) focused->setFocus();
    updateStatusLine();
}

void MainWindow::finishClosing(bool saveFirst)
{
    // The window was closed while a job ran and has been hidden since; now that the job is out of
    // it, close it for good. A hidden window's close does not count as the last window closing,
    // so end the program here when that is what closing the last window would do.
    if (saveFirst) {
        // The job has stopped: now the table can be saved. A save that did not happen keeps the
        // window open.
        if (!saveTable()) {
            closeConfirmed_ = false;
            show();
            return;
        }
    }
    close();
    if (!QApplication::quitOnLastWindowClosed()) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) return;
    }
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool saveWhenJobEnds = false;
    if (!closeConfirmed_ && document_.unsaved()) {
        const UnsavedAnswer answer = document_.ask();
        if (answer == UnsavedAnswer::cancel) {
            event->ignore();
            return;
        }
        if (answer == UnsavedAnswer::save) {
            // During a job the table is saved once the job has stopped (finishClosing).
            if (jobRunning()) {
                saveWhenJobEnds = true;
            } else if (!saveTable()) {
                event->ignore();
                return;
            }
        }
    }
    closeConfirmed_ = true;
    if (!jobRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    // The job's stack is still inside this window: tell the job to stop and close for real when
    // the job has returned. The window is hidden meanwhile, unless it still has to ask for the
    // name to save under.
    event->ignore();
    session_.closeWhenJobEnds(saveWhenJobEnds);
    if (!saveWhenJobEnds) hide();
}

// ---- Cleaning rules and undo ----

void MainWindow::createActions()
{
    cleaningRulesAction_ = new QAction(u8(kCleaningRulesCommand), this);
    cleaningRulesAction_->setObjectName(QStringLiteral("CleaningRulesAction"));
    cleaningRulesAction_->setIcon(themeIcon("view-filter"));
    cleaningRulesAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(cleaningRulesAction_, &QAction::triggered, this, [this] {
        if (!jobRunning()) openCleaningRules();
    });
    // 清洗规则… stands under 数据清洗 in the 数据 menu.
    const QList<QAction*> dataCommands = dataMenu_->actions();
    dataMenu_->insertAction(dataCommands.value(1), cleaningRulesAction_);
    jobCommands_.push_back(cleaningRulesAction_);

    undoAction_ = new QAction(u8(kUndoCommand), this);
    undoAction_->setObjectName(QStringLiteral("UndoAction"));
    undoAction_->setIcon(themeIcon("edit-undo"));
    undoAction_->setShortcut(QKeySequence::Undo);
    undoAction_->setEnabled(false);
    titleJobsOf(undoAction_);
    connect(undoAction_, &QAction::triggered, this, &MainWindow::undoLastJob);
    // 撤销 heads the 编辑 menu.
    QAction* firstEdit = editMenu_->actions().value(0);
    editMenu_->insertAction(firstEdit, undoAction_);
    editMenu_->insertSeparator(firstEdit);
}

void MainWindow::updateUndoAction()
{
    if (!undoAction_) return;
    const bool available = undo_.available() && !jobRunning();
    undoAction_->setEnabled(available);
    undoAction_->setText(available ? u8(kUndoCommand) + QLatin1Char(' ') + gbkToQString(undo_.name())
                                   : u8(kUndoCommand));
}

bool MainWindow::openCleaningRules()
{
    CleaningRulesDialog dialog(document_.table(), loadCleaningChoice(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    saveCleaningChoice(dialog.choice());
    return true;
}

std::optional<CleaningEffects> MainWindow::previewInJob(const CleaningChoice& choice)
{
    const JobTable& table = document_.table();
    if (table.rowCount() < kPreviewBesideRows) return previewCleaning(table, choice);
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::optional<CleaningEffects> effects;
    std::thread worker([&] {
        effects = previewCleaning(table, choice, &cancel);
        done = true;
    });
    while (!done) {
        if (stopRequested()) cancel = true;
        delayProcessingMessages(kPreviewPumpMs);
    }
    worker.join();
    if (stopRequested()) return std::nullopt;
    return effects;
}

MainWindow::CleaningAnswer MainWindow::askBeforeCleaning(const CleaningEffects& effects, const CleaningChoice& choice)
{
    if (session_.closing()) return CleaningAnswer::cancel;
    const CleaningRule most = effects.mostDeleting(choice);
    const int percent = static_cast<int>(std::lround(100.0 * effects.deleted / effects.rows));
    const QString question = u8(kAskBeforeCleaning)
                                 .arg(effects.deleted)
                                 .arg(percent)
                                 .arg(gbkToQString(cleaningRuleName(most)))
                                 .arg(effects.of(most).rows);
    QMessageBox box(QMessageBox::Question, u8(kMessageBoxCaption), question, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("AskBeforeCleaning"));
    QPushButton* proceed = box.addButton(u8(kProceed), QMessageBox::AcceptRole);
    QPushButton* adjust = box.addButton(u8(kAdjustRules), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(u8(kCancel), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    box.exec();
    if (box.clickedButton() == proceed) return CleaningAnswer::proceed;
    if (box.clickedButton() == adjust) return CleaningAnswer::adjust;
    return CleaningAnswer::cancel;
}

void MainWindow::cleanTable()
{
    for (;;) {
        if (jobRunning()) return;
        const CleaningChoice choice = loadCleaningChoice();
        std::optional<CleaningEffects> effects;
        if (!runJob(JobKind::other, [this, &choice, &effects] { effects = previewInJob(choice); }) || !effects) return;
        if (effects->deleted * 2 > effects->rows) {
            const CleaningAnswer answer = askBeforeCleaning(*effects, choice);
            if (answer == CleaningAnswer::cancel) return;
            if (answer == CleaningAnswer::adjust) {
                if (!openCleaningRules()) return;
                continue;  // ask again with the new choice
            }
        }
        undo_.expect(qstringToGbk(cleanButton_->text()));
        runJob(JobKind::edit, [this, choice] { cleanJobTable(*this, document_.table(), choice); });
        return;
    }
}

void MainWindow::undoLastJob()
{
    if (jobRunning() || !undo_.available()) return;
    undoing_ = true;
    bool undone = false;
    runJob(JobKind::edit, [this, &undone] { undone = undo_.undo(); });
    undoing_ = false;
    if (undone) dataFileList_->setChosenFile(document_.source());
    updateUndoAction();
    updateStatusLine();
}
