#include "app/main_window.h"

#include <algorithm>
#include <exception>

#include <QAbstractNativeEventFilter>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include "app/data_directory.h"
#include "app/export_folders.h"
#include "app/file_dialog_box.h"
#include "app/gbk_qstring.h"
#include "app/path_qstring.h"
#include "app/job_table_model.h"
#include "app/job_table_view.h"
#include "app/statistics_window.h"
#include "crawler/detail_crawl.h"
#include "data/csv_export.h"
#include "data/data_cleaning.h"
#include "data/data_file.h"
#include "data/dedupe.h"
#include "data/xlsx_export.h"

namespace {

// The window's content area at start, and where it is placed.
constexpr QRect kWindowGeometry(50, 50, 1252, 780);

// Places of the controls at the initial size.
constexpr QRect kKeywordBoxPlace(8, 8, 112, 32);
constexpr QRect kCrawlListButtonPlace(128, 8, 136, 32);
constexpr QRect kCrawlDetailsButtonPlace(272, 8, 136, 32);
constexpr QRect kStopButtonPlace(416, 8, 88, 32);
constexpr QRect kClearListButtonPlace(512, 8, 80, 32);
constexpr QRect kSaveButtonPlace(600, 8, 80, 32);
constexpr QRect kCleanButtonPlace(688, 8, 80, 32);
constexpr QRect kExportCsvButtonPlace(776, 9, 80, 32);
constexpr QRect kExportExcelButtonPlace(864, 8, 88, 32);
constexpr QRect kDedupeButtonPlace(960, 8, 64, 32);
constexpr QRect kStatsButtonPlace(1032, 8, 64, 32);
constexpr QRect kLogBoxPlace(8, 48, 176, 272);
constexpr QRect kDataFileListPlace(8, 320, 176, 432);
constexpr QRect kJobTablePlace(192, 48, 1048, 704);
constexpr QRect kRefreshButtonPlace(96, 712, 80, 32);
constexpr QRect kSearchBoxPlace(1104, 8, 136, 32);
// A thin bar in the gap between the top row and the table.
constexpr QRect kProgressBarPlace(192, 42, 1048, 4);
constexpr QRect kStatusLinePlace(192, 756, 1048, 20);

// The window shrinks down to this: every control of the top row (up to the search box, which
// ends at 1240) stays in view, and the file list keeps room for a few names above the refresh
// button. Screens of 1280 pixels and more have room for that width.
constexpr QSize kMinimumWindowSize(1248, 480);
// Before the window is shown its frame is not known; this much is allowed for it.
constexpr QMargins kAssumedFrame(4, 32, 4, 4);

// Lines arriving faster than this are painted together (thirty times a second).
constexpr int kFrameMs = 33;
// A job's asks to process events closer together than this are answered by one turn.
constexpr qint64 kPumpGapNs = 1000000;
// Progress arriving faster than this is shown together: the bar is wide and costly to paint, and
// moves only a little between two of its paints.
constexpr int kProgressFrameMs = 100;

constexpr const char* kInitialKeyword = "java";
constexpr int kKeywordFontPixels = 16;
constexpr const char* kKeywordFontFamilies[] = {"微软雅黑",     "Microsoft YaHei",    "Noto Sans CJK SC",
                                                "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"};

// The window has no title text. Qt hands the window system the program's name in place of an
// empty title, so the title is one blank, which shows as nothing.
constexpr const char* kWindowTitle = " ";

constexpr const char* kInputBoxCaption = "请输入：";
constexpr const char* kInputBoxOk = "确认输入(&O)";
constexpr const char* kInputBoxCancel = "取消(&C)";
constexpr const char* kMessageBoxCaption = "信息：";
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

constexpr const char* kJobFailed = "任务意外中止：%1";
constexpr const char* kUnknownFailure = "未知错误";
constexpr const char* kDataFileExtension = ".txt";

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

    setWindowTitle(QLatin1String(kWindowTitle));
    createControls();
    createStatusLine();
    createShortcuts();
    createWatches();
    setMinimumSize(kMinimumWindowSize);
    setGeometry(kWindowGeometry);
    if (QScreen* place = screen()) setGeometry(fittedGeometry(place->availableGeometry(), kAssumedFrame));
    placeControls();

    // Once the controls exist: choose (and create) the data directory and list it.
    dataDirectory_ = chooseDataDirectory(runDirectory_, dataPlace);
    removeLeftoverTemporaryFiles(dataDirectory_);
    removeExportLeftovers();
    setDataFileListDirectory(dataDirectory_);
    updateStatusLine();
}

MainWindow::~MainWindow()
{
    if (QWindow* native = windowHandle()) native->removeEventFilter(this);
    tableView_->setModel(nullptr);
}

void MainWindow::createStatusLine()
{
    statusLine_ = new QLabel(this);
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

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(kFrameMs);
    connect(frameTimer_, &QTimer::timeout, this, &MainWindow::endFrame);

    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(kProgressFrameMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (!progressPending_) return;
        showProgress();
        progressTimer_->start();
    });
}

void MainWindow::createShortcuts()
{
    connect(keywordBox_, &QLineEdit::returnPressed, crawlListButton_, &QPushButton::click);
    // Tab leaves the log instead of typing a tab into it.
    logBox_->setTabChangesFocus(true);
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, saveButton_, &QPushButton::click);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, refreshButton_, &QPushButton::click);
    // Esc belongs to the stop button only while a crawl runs; otherwise it stays with the widgets.
    stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopShortcut_->setEnabled(false);
    connect(stopShortcut_, &QShortcut::activated, stopButton_, &QPushButton::click);
}

QRect MainWindow::fittedGeometry(const QRect& available, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    if (room.contains(kWindowGeometry)) return kWindowGeometry;
    const QSize size = kWindowGeometry.size().boundedTo(room.size()).expandedTo(kMinimumWindowSize);
    const int x = std::max(room.left(), std::min(kWindowGeometry.x(), room.right() + 1 - size.width()));
    const int y = std::max(room.top(), std::min(kWindowGeometry.y(), room.bottom() + 1 - size.height()));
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
    setGeometry(fittedGeometry(available, frame));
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
    keywordBox_ = new QLineEdit(u8(kInitialKeyword), this);
    keywordBox_->setObjectName(QStringLiteral("KeywordBox"));
    keywordBox_->setFont(keywordFont(font()));

    crawlListButton_ = makeButton(this, "CrawlListButton", "爬取列表");
    crawlDetailsButton_ = makeButton(this, "CrawlDetailsButton", "爬取详情");
    stopButton_ = makeButton(this, "StopButton", "停止");
    stopButton_->setEnabled(false);
    clearListButton_ = makeButton(this, "ClearListButton", "清空列表");
    saveButton_ = makeButton(this, "SaveButton", "保存");
    cleanButton_ = makeButton(this, "CleanButton", "数据清洗");
    exportCsvButton_ = makeButton(this, "ExportCsvButton", "导出CSV");
    exportExcelButton_ = makeButton(this, "ExportExcelButton", "导出Excel");
    dedupeButton_ = makeButton(this, "DedupeButton", "去重");
    statsButton_ = makeButton(this, "StatsButton", "统计");

    logBox_ = new QPlainTextEdit(this);
    logBox_->setObjectName(QStringLiteral("LogBox"));
    logBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The user may type into the log, but an undo must never take back appended lines (and an
    // undo history would keep a second copy of every line for as long as the window lives).
    logBox_->setUndoRedoEnabled(false);

    dataFileList_ = new QListWidget(this);
    dataFileList_->setObjectName(QStringLiteral("DataFileList"));
    dataFileList_->setSelectionMode(QAbstractItemView::SingleSelection);
    dataFileList_->setUniformItemSizes(true);

    model_ = std::make_unique<JobTableModel>(table_);
    tableView_ = new JobTableView(*model_, this);
    tableView_->setObjectName(QStringLiteral("JobTable"));
    searchBox_ = tableView_->createSearchBox(this);

    // The refresh button sits on the list's lower part, so it must be above the list.
    refreshButton_ = makeButton(this, "RefreshButton", "刷新");
    refreshButton_->raise();

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->hide();

    connect(crawlListButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::crawl, [this] { crawlList(*this, table_, searchHost_); }); });
    connect(crawlDetailsButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::crawl, [this] { crawlDetails(*this, table_); }); });
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::requestStop);
    connect(clearListButton_, &QPushButton::clicked, this, [this] {
        if (!jobRunning_ && mayDropTable()) runJob(JobKind::other, [this] { clearJobTable(); });
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveTable(); });
    connect(cleanButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { cleanJobTable(*this, table_); }); });
    connect(exportCsvButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { exportCsv(*this, table_); }); });
    connect(exportExcelButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { exportExcel(*this, table_); }); });
    connect(dedupeButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { dedupeJobTable(*this, table_); }); });
    connect(statsButton_, &QPushButton::clicked, this, [this] {
        StatisticsWindow::showFor(this, table_, *this,
                                  [this](const std::function<void()>& work) { return runJob(JobKind::other, work); });
    });
    connect(refreshButton_, &QPushButton::clicked, this,
            [this] { runJob(JobKind::other, [this] { refreshDataFileList(); }); });
    connect(dataFileList_, &QListWidget::itemSelectionChanged, this, &MainWindow::onDataFileSelectionChanged);
    connect(dataFileList_, &QListWidget::itemClicked, this, &MainWindow::onDataFileClicked);
}

void MainWindow::placeControls()
{
    // The controls keep their places; the table grows and shrinks with the window, the file list
    // (and the refresh button on it) and the status line follow its lower edge.
    const int extraWidth = width() - kWindowGeometry.width();
    const int extraHeight = height() - kWindowGeometry.height();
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
    if (statusLine_) statusLine_->setGeometry(kStatusLinePlace.adjusted(0, extraHeight, extraWidth, extraHeight));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// ---- Host ----

void MainWindow::processPendingMessages()
{
    // Jobs ask often (a request asks once for every line of its response's header). A turn of
    // the event loop costs several microseconds even with nothing to do, so asks within
    // kPumpGapNs of the last turn wait for the next one: events wait a millisecond at most.
    if (lastPump_.isValid() && lastPump_.nsecsElapsed() < kPumpGapNs) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_.start();
}

void MainWindow::delayProcessingMessages(int ms)
{
    if (ms <= 0) return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop pause;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &pause, &QEventLoop::quit);
    pauses_.push_back(&pause);
    // A timer may fire a little early: wait again for what is left.
    while (!stopRequested_) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) break;
        timer.start(static_cast<int>(left));
        pause.exec();
    }
    pauses_.erase(std::find(pauses_.begin(), pauses_.end(), &pause));
}

void MainWindow::requestStop()
{
    stopRequested_ = true;
    for (QEventLoop* pause : pauses_) pause->quit();
}

namespace {

// Appends to the document as one edit: a cursor that moves or inserts outside an edit lays out
// the line it ends on, to know where it stands on the screen.
void appendLogText(QTextDocument* document, const QString& added)
{
    QTextCursor end(document);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(added);
    end.endEditBlock();
}

}  // namespace

void MainWindow::writeLog(const Text& line)
{
    // The document separates lines by paragraph breaks; a CR LF in the line is one break.
    QString added = gbkToQString(line);
    added.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    added += QLatin1Char('\n');
    if (framePending_) {
        // Scrolling and painting wait for the frame's end when lines come fast. So does the
        // layout: told of every line, the box would lay each one out to size its scroll range,
        // though most of them scroll by unseen.
        const QSignalBlocker quiet(logBox_->document()->documentLayout());
        appendLogText(logBox_->document(), added);
        logLayoutPending_ = true;
        return;
    }
    appendLogText(logBox_->document(), added);
    logBox_->verticalScrollBar()->setValue(logBox_->verticalScrollBar()->maximum());
    startFrame();
}

void MainWindow::startFrame()
{
    // The first change of a frame shows at once; later ones are collected until the frame ends
    // and then shown together.
    framePending_ = true;
    logBox_->viewport()->setUpdatesEnabled(false);
    frameTimer_->start();
}

void MainWindow::endFrame()
{
    framePending_ = false;
    logBox_->viewport()->setUpdatesEnabled(true);
    if (logLayoutPending_) {
        // The frame's lines are laid out once: only those the box shows.
        logLayoutPending_ = false;
        QAbstractTextDocumentLayout* layout = logBox_->document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
        emit layout->update();
    }
    logBox_->verticalScrollBar()->setValue(logBox_->verticalScrollBar()->maximum());
    updateStatusLine();  // the row count during a crawl
}

QString MainWindow::logText() const
{
    QString raw = logBox_->document()->toRawText();
    // Every paragraph break of the document was a CR LF.
    raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    raw.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return raw;
}

Text MainWindow::keyword() const
{
    return qstringToGbk(keywordBox_->text());
}

bool MainWindow::askText(const Text& prompt, Text& typed)
{
    if (closePending_) return false;
    QInputDialog box(this);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(u8(kInputBoxCaption));
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(gbkToQString(prompt));
    box.setTextValue(QString());
    box.setOkButtonText(u8(kInputBoxOk));
    box.setCancelButtonText(u8(kInputBoxCancel));
    if (box.exec() != QDialog::Accepted) return false;
    typed = qstringToGbk(box.textValue());
    typedName_ = typed;
    return true;
}

void MainWindow::showMessage(const Text& message)
{
    if (closePending_) return;
    // No owner window: the box stands on its own, modal to the whole program.
    QMessageBox box(QMessageBox::NoIcon, u8(kMessageBoxCaption), gbkToQString(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    box.exec();
}

bool MainWindow::askQuestion(const Text& question)
{
    if (closePending_) return false;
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
    if (closePending_) return std::nullopt;
    const QString chosen = chooseSaveFileName(this, gbkToQString(title), gbkToQString(filter),
                                              gbkToQString(defaultExtension), pathToQString(lastSavePath_));
    if (chosen.isEmpty()) return std::nullopt;
    lastSavePath_ = qstringToPath(chosen);
    // Before anything is written there: a write cut short leaves its temporary file in that
    // folder, and the next start-up looks for it there.
    rememberExportFolder(lastSavePath_);
    return lastSavePath_;
}

void MainWindow::reportProgress(int done, int total)
{
    progressBar_->show();
    progressDone_ = done;
    progressTotal_ = total;
    progressPending_ = true;
    // The first report shows at once; later ones wait for the progress frame's end.
    if (progressTimer_->isActive()) return;
    showProgress();
    progressTimer_->start();
}

void MainWindow::showProgress()
{
    progressPending_ = false;
    progressBar_->setRange(0, std::max(progressTotal_, 1));
    progressBar_->setValue(std::clamp(progressDone_, 0, std::max(progressTotal_, 1)));
}

// ---- Data file list and table commands ----

namespace {

// Each entry keeps its file name's own bytes: the text shown may have lost some.
constexpr int kFileNameRole = Qt::UserRole;

std::string entryName(const QListWidgetItem* item)
{
    return item ? item->data(kFileNameRole).toByteArray().toStdString() : std::string();
}

}  // namespace

void MainWindow::setDataFileListDirectory(const std::string& directory)
{
    listDirectory_ = directory;
    const std::vector<DirectoryEntry> files = listPlainFiles(directory);
    // Relisting is never the user's choice: no selection event, and a name chosen before stays
    // chosen when it is listed again.
    const QSignalBlocker quiet(dataFileList_);
    dataFileList_->clear();
    for (const DirectoryEntry& file : files) {
        auto* item = new QListWidgetItem(file.shown, dataFileList_);
        item->setData(kFileNameRole, QByteArray::fromStdString(file.name));
    }
    const int row = chosenName_.empty() ? -1 : entryRow(chosenName_);
    if (row >= 0) {
        dataFileList_->setCurrentRow(row);
    } else {
        chosenName_.clear();
    }
}

int MainWindow::entryRow(const std::string& name) const
{
    for (int row = 0; row < dataFileList_->count(); ++row) {
        if (entryName(dataFileList_->item(row)) == name) return row;
    }
    return -1;
}

std::string MainWindow::chosenFile() const
{
    return chosenName_;
}

void MainWindow::restoreChosenEntry()
{
    const QSignalBlocker quiet(dataFileList_);
    const int row = chosenName_.empty() ? -1 : entryRow(chosenName_);
    if (row >= 0) {
        dataFileList_->setCurrentRow(row);
    } else {
        dataFileList_->clearSelection();
        dataFileList_->setCurrentRow(-1);
    }
}

void MainWindow::onDataFileSelectionChanged()
{
    const QList<QListWidgetItem*> selected = dataFileList_->selectedItems();
    const std::string name = selected.isEmpty() ? std::string() : entryName(selected.first());
    if (name == chosenName_) return;
    if (name.empty()) {
        // The list never unchooses on its own: the chosen entry stands for the table's file.
        restoreChosenEntry();
        return;
    }
    loadEntry(name);
}

void MainWindow::onDataFileClicked(QListWidgetItem* item)
{
    // A click on the chosen entry selects nothing new; while the table differs from that file,
    // it loads the file again.
    const std::string name = entryName(item);
    if (name.empty() || name != chosenName_ || !unsaved_ || jobRunning_) return;
    loadEntry(name);
}

void MainWindow::loadEntry(const std::string& name)
{
    // Loading replaces the table: its unsaved changes are saved or given up first. Saving
    // relists the directory, so the entry is looked up again afterwards.
    if (!mayDropTable()) {
        restoreChosenEntry();
        return;
    }
    chosenName_ = name;
    restoreChosenEntry();
    const QString shown = pathToQString(name);
    if (runJob(JobKind::other, [this, name] { loadChosenDataFile(*this, table_, listDirectory_, name); })) {
        tableIsFile(shown);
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
    table_.deleteAllRows();
    tableIsFile(QString());
    // A new table comes from no file: no entry stays chosen.
    chosenName_.clear();
    restoreChosenEntry();
}

// ---- Unsaved changes and the status line ----

void MainWindow::tableChanged()
{
    if (unsaved_) return;
    unsaved_ = true;
    updateStatusLine();
}

void MainWindow::tableIsFile(const QString& source)
{
    unsaved_ = false;
    source_ = source;
    updateStatusLine();
}

void MainWindow::setViewStatus(const QString& text)
{
    viewStatus_ = text;
    updateStatusLine();
}

void MainWindow::updateStatusLine()
{
    if (!statusLine_) return;
    QStringList parts;
    parts << u8(kStatusRows).arg(table_.rowCount());
    if (!viewStatus_.isEmpty()) parts << viewStatus_;
    parts << (source_.isEmpty() ? u8(kStatusNewTable) : u8(kStatusFromFile).arg(source_));
    if (unsaved_) parts << u8(kStatusUnsaved);
    parts << u8(kStatusDataFolder).arg(pathToQString(dataDirectory_));
    statusLine_->setText(parts.join(u8(kStatusSeparator)));
}

MainWindow::UnsavedAnswer MainWindow::askAboutUnsavedChanges()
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

bool MainWindow::mayDropTable()
{
    if (!unsaved_) return true;
    switch (askAboutUnsavedChanges()) {
    case UnsavedAnswer::save:
        return saveTable();
    case UnsavedAnswer::discard:
        return true;
    case UnsavedAnswer::cancel:
        break;
    }
    return false;
}

bool MainWindow::saveTable()
{
    bool saved = false;
    typedName_.clear();
    runJob(JobKind::other, [this, &saved] { saved = saveDataFile(*this, table_); });
    if (!saved) return false;
    // The file is <typed name>.txt in the data directory; it shows in the list at once, as the
    // chosen entry (the table is that file now), without being loaded.
    const QString file = gbkToQString(typedName_) + QLatin1String(kDataFileExtension);
    tableIsFile(file);
    chosenName_ = qstringToPath(file);
    refreshDataFileList();
    return true;
}

void MainWindow::windowGone()
{
    if (closeConfirmed_ && !jobRunning_ && !isVisible()) return;  // closed already
    // Nothing of the window is left to ask from: the question stands on its own.
    hide();
    if (!closeConfirmed_) {
        closeConfirmed_ = true;
        if (unsaved_ && !jobRunning_) mayDropTable();
    }
    if (jobRunning_) {
        closePending_ = true;
        requestStop();
        return;
    }
    finishClosing();
}

// ---- Jobs ----

void MainWindow::setJobControlsEnabled(bool enabled, bool stoppable)
{
    for (QWidget* control : {static_cast<QWidget*>(crawlListButton_), static_cast<QWidget*>(crawlDetailsButton_),
                             static_cast<QWidget*>(clearListButton_), static_cast<QWidget*>(saveButton_),
                             static_cast<QWidget*>(cleanButton_), static_cast<QWidget*>(exportCsvButton_),
                             static_cast<QWidget*>(exportExcelButton_), static_cast<QWidget*>(dedupeButton_),
                             static_cast<QWidget*>(statsButton_), static_cast<QWidget*>(refreshButton_),
                             static_cast<QWidget*>(dataFileList_)}) {
        control->setEnabled(enabled);
    }
    stopButton_->setEnabled(stoppable);
    if (stopShortcut_) stopShortcut_->setEnabled(stoppable);
}

bool MainWindow::runJob(JobKind kind, const std::function<void()>& job)
{
    if (jobRunning_ || closePending_) return false;
    jobRunning_ = true;
    stopRequested_ = false;
    // Progress of an earlier job that is still waiting to be shown is gone.
    progressTimer_->stop();
    progressPending_ = false;
    progressBar_->setValue(0);
    // Disabling the focused button moves the focus on; it comes back to it after the job.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    setJobControlsEnabled(false, kind == JobKind::crawl);

    try {
        job();
    } catch (const std::exception& failure) {
        appendLog(qstringToGbk(u8(kJobFailed).arg(QString::fromLocal8Bit(failure.what()))));
    } catch (...) {
        appendLog(qstringToGbk(u8(kJobFailed).arg(u8(kUnknownFailure))));
    }

    jobRunning_ = false;
    progressBar_->hide();
    setJobControlsEnabled(true, false);
    if (focused && focused->isEnabled() && focused->isVisible() && isActiveWindow()) focused->setFocus();
    updateStatusLine();
    if (closePending_) finishClosing();
    return true;
}

void MainWindow::finishClosing()
{
    // The window was closed while a job ran and has been hidden since; now that the job is out of
    // it, close it for good. A hidden window's close does not count as the last window closing,
    // so end the program here when that is what closing the last window would do.
    closePending_ = false;
    if (saveWhenJobEnds_) {
        // The job has stopped: now the table can be saved. A save that did not happen keeps the
        // window open.
        saveWhenJobEnds_ = false;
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
    if (!closeConfirmed_ && unsaved_) {
        const UnsavedAnswer answer = askAboutUnsavedChanges();
        if (answer == UnsavedAnswer::cancel) {
            event->ignore();
            return;
        }
        if (answer == UnsavedAnswer::save) {
            // During a job the table is saved once the job has stopped (finishClosing).
            if (jobRunning_) {
                saveWhenJobEnds_ = true;
            } else if (!saveTable()) {
                event->ignore();
                return;
            }
        }
    }
    closeConfirmed_ = true;
    if (!jobRunning_) {
        QWidget::closeEvent(event);
        return;
    }
    // The job's stack is still inside this window: tell the job to stop and close for real when
    // the job has returned (runJob). The window is hidden meanwhile, unless it still has to ask
    // for the name to save under.
    event->ignore();
    closePending_ = true;
    requestStop();
    if (!saveWhenJobEnds_) hide();
}
