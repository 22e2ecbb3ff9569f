/*
 * Lists the crawls of a history store and turns the chosen one into a PostingQuery. showHistory
 * reads on a detached thread and posts the result to crawlsRead on the main thread. crawlsRead
 * fills the tree with one row per entry of crawls_, in the same order. chosenQuery maps the
 * current row back to its record and applies the scope box. The buttons and a double-click only
 * emit loadRequested or exportRequested, and reading_ lets the newest reading win over older ones
 * still running.
 */
#include "app/history_window.h"

#include <memory>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/crawl_settings_store.h"
#include "app/gbk_qstring.h"

// Registers PostingQuery with Qt's meta-type system, so it can be carried in a QVariant.
Q_DECLARE_METATYPE(PostingQuery)

namespace {

// Column indices in the order of the header labels set in the constructor.
enum Column { timeColumn, keywordColumn, regionColumn, rowsColumn, newColumn };

}  // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("历史库"));
    resize(720, 480);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("关键词"), QStringLiteral("地区"),
                            QStringLiteral("条数"), QStringLiteral("新职位")});
    // Only the keyword column stretches and the others keep fixed widths, so a long keyword takes
    // the spare room.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(keywordColumn, QHeaderView::Stretch);
    list_->setColumnWidth(timeColumn, 160);
    list_->setColumnWidth(regionColumn, 120);
    list_->setColumnWidth(rowsColumn, 80);
    list_->setColumnWidth(newColumn, 80);
    list_->setAccessibleName(QStringLiteral("采集记录"));

    scope_ = new QComboBox(this);
    scope_->addItem(QStringLiteral("所选的这次采集"));
    scope_->addItem(QStringLiteral("这个关键词的全部采集"));
    scope_->setAccessibleName(QStringLiteral("范围"));
    scope_->setObjectName(QStringLiteral("HistoryScope"));
    state_ = new QLabel(this);

    loadButton_ = new QPushButton(QStringLiteral("载入到表格"), this);
    loadNewButton_ = new QPushButton(QStringLiteral("只载入新职位"), this);
    exportButton_ = new QPushButton(QStringLiteral("导出CSV"), this);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    loadButton_->setObjectName(QStringLiteral("LoadButton"));
    loadNewButton_->setObjectName(QStringLiteral("LoadNewButton"));
    exportButton_->setObjectName(QStringLiteral("ExportButton"));

    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(new QLabel(QStringLiteral("范围："), this));
    scopeRow->addWidget(scope_);
    // A long failure never widens the window: what does not fit shows in the tooltip.
    state_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    state_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scopeRow->addWidget(state_, 1);
    // Room around the buttons' texts, which the style leaves tight for Chinese.
    for (QPushButton* button : {loadButton_, loadNewButton_, exportButton_, closeButton}) {
        // Pads each button by one line height of its font: a hint 80 pixels wide with a 17-pixel
        // line gets a minimum of 97.
        button->setMinimumWidth(button->sizeHint().width() + button->fontMetrics().height());
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(loadButton_);
    buttons->addWidget(loadNewButton_);
    buttons->addWidget(exportButton_);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(scopeRow);
    layout->addLayout(buttons);

    // Shared by the three buttons and a double-click. Nothing is emitted when chosenQuery finds no
    // current row, and exporting picks exportRequested over loadRequested.
    auto ask = [this](bool onlyNew, bool exporting) {
        PostingQuery q;
        if (!chosenQuery(onlyNew, q)) return;
        if (exporting)
            emit exportRequested(q);
        else
            emit loadRequested(q);
    };
    connect(loadButton_, &QPushButton::clicked, this, [ask] { ask(false, false); });
    connect(loadNewButton_, &QPushButton::clicked, this, [ask] { ask(true, false); });
    connect(exportButton_, &QPushButton::clicked, this, [ask] { ask(false, true); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &HistoryWindow::updateButtons);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [ask] { ask(false, false); });
    // The list is still empty here, so the buttons start disabled.
    updateButtons();
}

void HistoryWindow::showHistory(const HistoryLocation& where)
{
    // Each call takes a new number; a result carrying an older number is dropped in the callback,
    // so only the latest reading fills the list.
    const int reading = ++reading_;
    state_->setText(QStringLiteral("正在读取…"));
    // A QPointer turns null when the dialog is destroyed, which is how the posted callback learns
    // that it has gone.
    QPointer<HistoryWindow> self(this);
    // A slow server never holds the window up: the reading runs on its own thread and hands its
    // result back through the event loop (dropped when the dialog has gone meanwhile).
    std::thread([self, where, reading] {
        std::unique_ptr<HistoryStore> store;
        HistoryStatus status = openHistoryStore(where, store);
        // Shared so that the queued callback can hold the vector without copying the whole list.
        auto crawls = std::make_shared<std::vector<CrawlRecord>>();
        if (status) status = store->listCrawls(*crawls);
        // The store is closed on the worker thread before the result is posted.
        store.reset();
        // Queued to qApp, the callback runs in the main thread's event loop, where the widgets may
        // be touched.
        QMetaObject::invokeMethod(
            qApp,
            [self, status, crawls, reading] {
                // The result is used only while the dialog exists and no later showHistory has
                // begun.
                if (self && self->reading_ == reading) self->crawlsRead(status, *crawls);
            },
            Qt::QueuedConnection);
    }).detach();
}

void HistoryWindow::crawlsRead(const HistoryStatus& status, const std::vector<CrawlRecord>& crawls)
{
    list_->clear();
    // On failure the list stays empty, so no row can be current and chosenQuery returns false
    // whatever crawls_ holds.
    crawls_ = crawls;
    if (!status) {
        state_->setText(QStringLiteral("历史库读不出：") + QString::fromStdString(status.reason));
        state_->setToolTip(state_->text());
        updateButtons();
        return;
    }
    state_->setText(QStringLiteral("共%1次采集").arg(crawls.size()));
    state_->setToolTip(QString());
    QList<QTreeWidgetItem*> items;
    for (const CrawlRecord& c : crawls_) {
        auto* item = new QTreeWidgetItem;
        item->setText(timeColumn, QString::fromStdString(historyTimeToLocal(c.started)));
        // An empty keyword is shown as （导入）.
        item->setText(keywordColumn, c.keyword.empty() ? QStringLiteral("（导入）") : gbkToQString(c.keyword));
        // The regions by name, as the status line names them; their codes in the tooltip.
        CrawlSettings regions;
        // Emptied first, so only this crawl's codes are named and not whatever a fresh
        // CrawlSettings holds.
        regions.regions.clear();
        // The stored region is a comma-separated list of codes: "101, 102," gives "101" and "102",
        // with empty parts skipped and blanks trimmed.
        for (const QString& code : QString::fromStdString(c.region).split(QLatin1Char(','), Qt::SkipEmptyParts))
            regions.regions.push_back(code.trimmed().toStdString());
        item->setText(regionColumn, regionNames(regions));
        item->setToolTip(regionColumn, QString::fromStdString(c.region));
        item->setText(rowsColumn, QString::number(c.rows));
        item->setText(newColumn, QString::number(c.newRows));
        item->setTextAlignment(rowsColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(newColumn, Qt::AlignRight | Qt::AlignVCenter);
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
    // Making the first row current lets updateButtons below enable the buttons at once.
    if (!items.isEmpty()) list_->setCurrentItem(items.front());
    updateButtons();
}

bool HistoryWindow::chosenQuery(bool onlyNew, PostingQuery& query) const
{
    // A null current item gives -1, which the range check turns into false.
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0 || row >= static_cast<int>(crawls_.size())) return false;
    const CrawlRecord& c = crawls_[static_cast<std::size_t>(row)];
    // Reset first, so no field of an earlier query stays set.
    query = PostingQuery();
    query.onlyNew = onlyNew;
    // Index 1 is 这个关键词的全部采集: the query matches every crawl of this keyword instead of this crawl's
    // id.
    if (scope_->currentIndex() == 1) {
        query.byKeyword = true;
        query.keyword = c.keyword;
    } else {
        query.crawlId = c.id;
    }
    return true;
}

int HistoryWindow::crawlCount() const
{
    return static_cast<int>(crawls_.size());
}

void HistoryWindow::updateButtons()
{
    // The buttons follow whether a row is current, not whether one is selected.
    const bool chosen = list_->currentItem() != nullptr;
    loadButton_->setEnabled(chosen);
    loadNewButton_->setEnabled(chosen);
    exportButton_->setEnabled(chosen);
}
