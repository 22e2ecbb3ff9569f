#pragma once
// MainWindow: the program's one window. It holds the keyword box, the job buttons, the activity
// log, the list of data files and the job table, and is the Host every job runs in.
//
// Jobs run one at a time on the window's thread. While one runs, the job buttons and the file
// list are disabled (the stop button is enabled during crawls); the window keeps painting
// because jobs pump its events. Closing the window during a job hides it, tells the job to stop
// and ends the program once the job has returned, so the job never runs on a destroyed window.
// A window that goes away without a close (its native window destroyed by another program) ends
// the same way.
//
// The window knows whether the table changed since it was last loaded, saved or cleared. Closing,
// clearing or loading another file then asks first: save, do not save, or cancel. A status line
// under the table shows the row count, where the table came from, whether it has unsaved changes
// and the data directory.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QWidget>

#include "app/data_directory.h"
#include "crawler/crawl_pace.h"
#include "crawler/list_crawl.h"
#include "data/job_table.h"
#include "host/host.h"

class JobTableModel;
class QAbstractNativeEventFilter;
class JobTableView;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;

class MainWindow : public QWidget, public Host {
    Q_OBJECT

public:
    enum class JobKind { crawl, other };

    // runDirectory: "" means the program file's directory. searchHost: the site the list crawl
    // asks (tests pass a local server). dataPlace: where the data directory may be.
    explicit MainWindow(const std::string& runDirectory = std::string(), const std::string& searchHost = SiteSearchHost,
                        DataPlace dataPlace = DataPlace::besideProgramIfWritable, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Host
    void processPendingMessages() override;
    void delayProcessingMessages(int ms) override;
    bool stopRequested() const override { return stopRequested_; }
    Text keyword() const override;
    std::optional<std::string> chooseSaveFile(const Text& title, const Text& filter,
                                              const Text& defaultExtension) override;
    std::string runDirectory() const override { return runDirectory_; }
    std::string dataDirectory() const override { return dataDirectory_; }
    void reportProgress(int done, int total) override;
    // The choices of 采集设置, as kept in the settings file.
    CrawlSettings crawlSettings() const override;
    void reportStatus(const Text& status) override;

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
    std::string dataFileListDirectory() const { return listDirectory_; }
    void setDataFileListDirectory(const std::string& directory);
    // The chosen entry's file name as its own bytes (no directory), "" when none.
    std::string chosenFile() const;

    // Runs a job unless one is running already (then false). Disables the job controls around it
    // and clears the stop request first.
    bool runJob(JobKind kind, const std::function<void()>& job);
    bool jobRunning() const { return jobRunning_; }
    // The stop button: the running job ends at its next check; a pause ends at once.
    void requestStop();

    JobTable& jobTable() { return table_; }
    // 采集设置 (Ctrl+,): the dialog of the crawl choices; accepted choices are kept in the
    // settings file and the status line shows the regions.
    void openCrawlSettings();
    // Back-off and give-up counts of the crawls (tests make them small).
    void setCrawlTiming(const CrawlTiming& timing) { crawlTiming_ = timing; }
    const std::string& searchHost() const { return searchHost_; }

    // The place and size the window takes on a screen whose usable area is `available`, the
    // window's frame adding `frame` around it: the first place and size when they fit, otherwise
    // moved and shrunk (not below the minimum size) into that area.
    static QRect fittedGeometry(const QRect& available, const QMargins& frame);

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
    void placeControls();
    void onDataFileSelectionChanged();
    void onDataFileClicked(QListWidgetItem* item);
    // Loads the data file of that entry (its own bytes), asking about unsaved changes first.
    void loadEntry(const std::string& name);
    void setJobControlsEnabled(bool enabled, bool stoppable);
    void finishClosing();

    void createStatusLine();
    void createShortcuts();
    // The frame timer of the log and the watch for the native window's end.
    void createWatches();
    void fitIntoScreen();
    // Paints the log at most once a frame (and the progress bar once a progress frame).
    void startFrame();
    void endFrame();
    // Puts the latest progress on the bar.
    void showProgress();

    // Unsaved changes: the answer to "save first?"; true means go on (saved or discarded).
    enum class UnsavedAnswer { save, discard, cancel };
    UnsavedAnswer askAboutUnsavedChanges();
    bool mayDropTable();
    // The save flow of SaveButton; true when the table was written.
    bool saveTable();
    void tableChanged();
    void tableIsFile(const QString& source);
    void updateStatusLine();
    // The native window is gone without a close: stop and end as a close does.
    void windowGone();
    void restoreChosenEntry();
    int entryRow(const std::string& name) const;

    std::string runDirectory_;
    std::string searchHost_;
    std::string dataDirectory_;
    std::string listDirectory_;
    std::string chosenName_;  // the file name's own bytes

    JobTable table_;
    std::unique_ptr<JobTableModel> model_;  // declared after table_: stops listening before it goes
    std::string lastSavePath_;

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
    QPlainTextEdit* logBox_ = nullptr;
    QListWidget* dataFileList_ = nullptr;
    JobTableView* tableView_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QShortcut* stopShortcut_ = nullptr;
    QTimer* frameTimer_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> nativeWatch_;

    bool jobRunning_ = false;
    bool stopRequested_ = false;
    bool closePending_ = false;
    bool closeConfirmed_ = false;  // unsaved changes answered for this close
    bool saveWhenJobEnds_ = false;
    bool gone_ = false;
    bool fitted_ = false;
    std::vector<QEventLoop*> pauses_;
    QElapsedTimer lastPump_;  // when a job's ask last turned the event loop

    bool unsaved_ = false;
    QString source_;  // the data file the table came from; "" for a new table
    QString viewStatus_;
    QString crawlStatus_;   // the detail crawl's progress line while it runs
    QString regionsStatus_;  // the regions the crawls search
    CrawlTiming crawlTiming_;
    Text typedName_;  // the name typed in the save flow's input box

    // Log lines wait for the end of an open frame, progress for the end of an open progress frame.
    bool framePending_ = false;
    bool progressPending_ = false;
    // Log lines went in during the frame without the log box's layout hearing of them.
    bool logLayoutPending_ = false;
    int progressDone_ = 0;
    int progressTotal_ = 0;
};
