#pragma once
// MainWindow: the program's one window. It lays out the keyword box, the job buttons, the
// activity log, the list of data files and the job table, wires them to the jobs, and is the Host
// every job runs in (forwarding the message pump to its job session).
//
// Jobs run one at a time on the window's thread (JobSession). While one runs, the job buttons and
// the file list are disabled (the stop button is enabled during crawls); the window keeps painting
// because jobs pump its events. Closing the window during a job hides it, tells the job to stop
// and ends the program once the job has returned, so the job never runs on a destroyed window.
// A window that goes away without a close (its native window destroyed by another program) ends
// the same way.
//
// A menu bar (文件, 编辑, 采集, 数据, 帮助) runs along the top; every control stands in the area
// under it, at the same places whatever the menu bar's height. Each command is one QAction, shared
// by its menu item, its shortcut and its button (createMenus), so they are enabled together.
//
// The table is a TableDocument: closing, clearing or loading another file while it has unsaved
// changes asks first: save, do not save, or cancel. A status line under the table shows the row
// count, where the table came from, whether it has unsaved changes and the data directory.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/job_session.h"
#include "app/table_document.h"
#include "app/table_undo.h"
#include "crawler/crawl_pace.h"
#include "data/cleaning_rules.h"
#include "data/data_cleaning.h"
#include "crawler/list_crawl.h"
#include "data/data_directory.h"
#include "history/history_store.h"
#include "data/job_table.h"
#include "host/host.h"

class ActivityLog;
class CrawlHistory;
class HistoryWindow;
class QAction;
class DataFileList;
class JobTableModel;
class QAbstractNativeEventFilter;
class JobTableView;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;

class MainWindow : public QWidget, public Host, private UnsavedChangesQuestion {
    Q_OBJECT

public:
    using JobKind = JobSession::JobKind;

    // runDirectory: "" means the program file's directory. searchHost: the site the list crawl
    // asks (tests pass a local server). dataPlace: where the data directory may be.
    explicit MainWindow(const std::string& runDirectory = std::string(), const std::string& searchHost = SiteSearchHost,
                        DataPlace dataPlace = DataPlace::besideProgramIfWritable, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Host
    void processPendingMessages() override;
    void delayProcessingMessages(int ms) override;
    bool stopRequested() const override { return session_.stopRequested(); }
    Text keyword() const override;
    std::optional<std::string> chooseSaveFile(const Text& title, const Text& filter,
                                              const Text& defaultExtension) override;
    std::string runDirectory() const override { return runDirectory_; }
    std::string dataDirectory() const override { return dataDirectory_; }
    void reportProgress(int done, int total) override;
    // The choices of 采集设置, as kept in the settings file.
    CrawlSettings crawlSettings() const override;
    void reportStatus(const Text& status) override;
    // The crawls' events go to the history.
    void crawlBegun(const Text& keyword, const std::string& regionCode) override;
    void rowsCollected(int firstRow, int count) override;
    void rowCompleted(int row) override;
    void crawlEnded(int pages) override;

    // 历史库… (Ctrl+H): the crawls in the history, and loading or exporting their postings.
    void showHistoryWindow();
    HistoryWindow* historyWindow() const;
    QAction* historyAction() const { return historyAction_; }
    CrawlHistory& crawlHistory() { return *history_; }
    // 载入到表格 / 只载入新职位: replaces the table by the postings (asking about unsaved changes
    // first). 导出CSV of the history window: writes them to a CSV file chosen in the save dialog.
    void loadFromHistory(const PostingQuery& query);
    void exportFromHistory(const PostingQuery& query);

    // 导入网页 (Ctrl+O): asks for files or a folder, then imports them (importPages).
    void chooseAndImportPages();
    // Imports saved pages and search answers (UTF-8 paths) as a job; false when a job runs.
    bool importPages(const std::vector<std::string>& paths);

    // RefreshButton: lists the data directory again, keeping the chosen entry without loading it.
    void refreshDataFileList();
    // Deletes every row; nothing is logged, and the table is a new one afterwards. (The clear
    // button asks about unsaved changes first.)
    void clearJobTable();

    // The path the save dialog chose last ("" before the first); the next use proposes it.
    const std::string& lastSavePath() const { return lastSavePath_; }

    // The log exactly as appended: every line ended by CR LF (the widget itself keeps LF).
    QString logText() const;

    // DataFileList's directory; writing it (even with the same value) relists at once.
    std::string dataFileListDirectory() const;
    void setDataFileListDirectory(const std::string& directory);
    // The chosen entry's file name as its own bytes (no directory), "" when none.
    std::string chosenFile() const;

    // Runs a job unless one is running already (then false). Disables the job controls around it.
    bool runJob(JobKind kind, const std::function<void()>& job);
    bool jobRunning() const { return session_.jobRunning(); }
    // The stop button: the running job ends at its next check; a pause ends at once.
    void requestStop();

    JobTable& jobTable() { return document_.table(); }

    // 数据清洗 with the chosen rules; asks first when they would delete more than half the rows.
    void cleanTable();
    // The 清洗规则 dialog; true when the user confirmed a choice (it is kept).
    bool openCleaningRules();
    // 撤销: the table as it was before the last job that may be undone.
    void undoLastJob();
    // The commands of the menu bar (with their shortcuts).
    QAction* undoAction() const { return undoAction_; }
    QAction* cleaningRulesAction() const { return cleaningRulesAction_; }
    TableDocument& document() { return document_; }
    // The running job and the hooks around jobs (before and after one that changes the table,
    // after a crawl).
    JobSession& jobSession() { return session_; }
    // 采集设置 (Ctrl+,): the dialog of the crawl choices; accepted choices are kept in the
    // settings file and the status line shows the regions.
    void openCrawlSettings();
    // Back-off and give-up counts of the crawls (tests make them small).
    void setCrawlTiming(const CrawlTiming& timing) { crawlTiming_ = timing; }
    const std::string& searchHost() const { return searchHost_; }

    // The place and size the window takes on a screen whose usable area is `available`, the
    // window's frame adding `frame` around it and a menu bar of menuBarHeight standing above
    // the controls: the first place and size when they fit, otherwise moved and shrunk (not below
    // the minimum size) into that area.
    static QRect fittedGeometry(const QRect& available, const QMargins& frame, int menuBarHeight);

    // The height of the menu bar above the controls.
    int menuBarHeight() const { return menuBarHeight_; }

public slots:
    // A text of the table view's own (a filter's row count, a sort); the status line shows it.
    void setViewStatus(const QString& text);

protected:
    // Host
    void writeLog(const Text& line) override;
    bool askText(const Text& prompt, Text& typed) override;
    void showMessage(const Text& message) override;
    bool askQuestion(const Text& question) override;

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // The menu bar and the command behind every menu item and button.
    void createMenus();
    // A command that waits while a job runs: enabled and disabled with the job controls.
    QAction* addJobCommand(QMenu* menu, QAction* action);
    void placeControls();
    // Loads the data file of that entry (its own bytes), asking about unsaved changes first.
    void loadEntry(const std::string& name);
    void setJobControlsEnabled(bool enabled, bool stoppable);
    // Closes for good once a job the window was closed during has returned.
    void finishClosing(bool saveFirst);
    void jobStarting(JobKind kind);
    void jobEnded();

    void createStatusLine();
    // Accessible names of the controls and the order Tab visits them in.
    void describeControls();
    // A job started by this command shows the command's text beside its progress.
    void titleJobsOf(QAction* command);
    // "<file or 新表>[*] — jobcollector", marked while the table has unsaved changes.
    void updateWindowTitle();
    void createShortcuts();
    void createActions();
    void updateUndoAction();
    // The preview of cleaning with the choice, worked out beside the window inside a job;
    // nothing when stopped.
    std::optional<CleaningEffects> previewInJob(const CleaningChoice& choice);
    enum class CleaningAnswer { proceed, adjust, cancel };
    CleaningAnswer askBeforeCleaning(const CleaningEffects& effects, const CleaningChoice& choice);
    // The progress frame and the watch for the native window's end.
    void createWatches();
    void fitIntoScreen();
    // Puts the latest progress on the bar.
    void showProgress();

    // UnsavedChangesQuestion: "save first?" as a message box, and the save flow.
    UnsavedAnswer askAboutUnsavedChanges() override;
    bool saveDocument() override { return saveTable(); }
    // The save flow of SaveButton; true when the table was written.
    bool saveTable();
    void tableChanged();
    void tableIsFile(const std::string& source);
    void updateStatusLine();
    // The native window is gone without a close: stop and end as a close does.
    void windowGone();

    std::string runDirectory_;
    std::string searchHost_;
    std::string dataDirectory_;

    JobSession session_;
    TableDocument document_{*this};
    std::unique_ptr<JobTableModel> model_;  // declared after the table: stops listening before it goes
    TableUndo undo_{*this, document_};
    bool undoing_ = false;
    QAction* undoAction_ = nullptr;
    QAction* cleaningRulesAction_ = nullptr;
    std::string lastSavePath_;
    QString lastImportFolder_;

    QMenuBar* menuBar_ = nullptr;
    int menuBarHeight_ = 0;
    // Every control below stands in this area, under the menu bar.
    QWidget* controlArea_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* crawlMenu_ = nullptr;
    QMenu* dataMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    std::vector<QAction*> jobCommands_;
    QAction* stopAction_ = nullptr;

    QLineEdit* keywordBox_ = nullptr;
    QPushButton* crawlListButton_ = nullptr;
    QPushButton* crawlDetailsButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* clearListButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cleanButton_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
    QPushButton* exportExcelButton_ = nullptr;
    QPushButton* dedupeButton_ = nullptr;
    QPushButton* statsButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    ActivityLog* logBox_ = nullptr;
    DataFileList* dataFileList_ = nullptr;
    JobTableView* tableView_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressText_ = nullptr;  // the bar's text, on the status line
    std::vector<QAction*> titledCommands_;
    QString commandTitle_;   // the command being carried out, while it runs
    QString progressTitle_;  // what the running job's progress is called
    std::vector<QFrame*> groupLines_;
    QLabel* statusLine_ = nullptr;
    QAction* importAction_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> nativeWatch_;
    std::unique_ptr<CrawlHistory> history_;  // before the widgets go: it writes to the log
    QPointer<HistoryWindow> historyWindow_;
    QAction* historyAction_ = nullptr;
    QPointer<QWidget> focusBeforeJob_;

    bool closeConfirmed_ = false;  // unsaved changes answered for this close
    bool gone_ = false;
    bool fitted_ = false;

    QString viewStatus_;
    Text crawlStatus_;       // the detail crawl's progress line while it runs (GBK)
    QString regionsStatus_;  // the regions the crawls search
    // The keywords and regions of the crawls that filled the table since it was last loaded or
    // cleared (GBK), for the statistics report.
    std::vector<Text> crawledKeywords_;
    std::vector<Text> crawledRegions_;
    CrawlTiming crawlTiming_;

    // Progress waits for the end of an open progress frame.
    bool progressPending_ = false;
    // A crawl's status line waits likewise for the end of an open status frame.
    bool statusPending_ = false;
    int progressDone_ = 0;
    int progressTotal_ = 0;
};
