/*
 * Builds the crawl settings dialog: one checkbox per search region in a grid, spin boxes for
 * pages, delays, concurrency and retries, a proxy field, a certificate checkbox, and a history
 * group that picks the local file or a server connection string with a password. Every input that
 * can change validity is wired to updateOk, which computes a single problem text and enables OK
 * only when that text is empty. showSettings fills the widgets from clamped settings, and
 * settings() reads them back. The region boxes are matched by index to the order of
 * searchRegions(), so regionBoxes_ must keep that order.
 */
#include "app/crawl_settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "history/server_password.h"
#include "settings/crawl_settings_file.h"
#include "settings/search_regions.h"

namespace {

// Regions per grid row; the eighth region (index 7) goes to row 7 / 6 = 1, column 7 % 6 = 1.
constexpr int kRegionColumns = 6;

// Converts by the view's explicit size, so the text needs no terminating NUL.
QString u8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Accelerated boxes step faster while an arrow is held; the object name is how the box is found by
// name.
QSpinBox* spinBox(QWidget* parent, const char* name, int low, int high, int step, const QString& suffix)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setAccelerated(true);
    return box;
}

}  // namespace

CrawlSettingsDialog::CrawlSettingsDialog(const CrawlSettings& settings, QWidget* parent)
    : QDialog(parent)
{
    namespace R = CrawlSettingsRange;
    setObjectName(QStringLiteral("CrawlSettingsDialog"));
    setWindowTitle(QStringLiteral("采集设置"));

    auto* regions = new QGroupBox(QStringLiteral("地区（可多选）"), this);
    auto* regionGrid = new QGridLayout(regions);
    // Boxes are pushed in searchRegions() order; showSettings and settings() pair box i with
    // region i.
    int index = 0;
    for (const SearchRegion& region : searchRegions()) {
        auto* box = new QCheckBox(u8(region.name), regions);
        box->setObjectName(QStringLiteral("Region") + u8(region.code));
        box->setToolTip(QStringLiteral("地区代码 ") + u8(region.code));
        // Any toggle re-evaluates OK, because unticking the last region must turn it off.
        connect(box, &QCheckBox::toggled, this, &CrawlSettingsDialog::updateOk);
        regionGrid->addWidget(box, index / kRegionColumns, index % kRegionColumns);
        regionBoxes_.push_back(box);
        ++index;
    }

    // The range starts at 0, and the special value text below shows 0 as 全部 instead of a number.
    maxPages_ = spinBox(this, "MaxPages", 0, R::maxPagesMax, 1, QStringLiteral(" 页"));
    maxPages_->setSpecialValueText(QStringLiteral("全部"));
    // The list pause has its own lower bound and steps by 500 ms; the detail pause starts at 0 and
    // steps by 100 ms.
    listDelay_ = spinBox(this, "ListDelay", R::listDelayMsMin, R::delayMsMax, 500, QStringLiteral(" 毫秒"));
    detailDelay_ = spinBox(this, "DetailDelay", 0, R::delayMsMax, 100, QStringLiteral(" 毫秒"));
    concurrency_ = spinBox(this, "DetailConcurrency", R::detailConcurrencyMin, R::detailConcurrencyMax, 1, QString());
    retries_ = spinBox(this, "Retries", 0, R::retriesMax, 1, QStringLiteral(" 次"));
    proxy_ = new QLineEdit(this);
    proxy_->setObjectName(QStringLiteral("Proxy"));
    proxy_->setPlaceholderText(QStringLiteral("不使用代理；或 http://、https://、socks5:// 地址"));
    proxy_->setClearButtonEnabled(true);
    // Each edit re-checks the proxy, so OK follows isUsableProxy while typing.
    connect(proxy_, &QLineEdit::textChanged, this, &CrawlSettingsDialog::updateOk);
    ignoreCertificates_ = new QCheckBox(QStringLiteral("忽略证书错误（不安全：任何人都可冒充网站）"), this);
    ignoreCertificates_->setObjectName(QStringLiteral("IgnoreCertificateErrors"));

    auto* history = new QGroupBox(QStringLiteral("历史库"), this);
    history->setObjectName(QStringLiteral("History"));
    historyLocal_ = new QRadioButton(QStringLiteral("本机（数据文件夹中的 history.sqlite）"), history);
    historyLocal_->setObjectName(QStringLiteral("HistoryLocal"));
    historyServer_ = new QRadioButton(QStringLiteral("PostgreSQL 服务器："), history);
    historyServer_->setObjectName(QStringLiteral("HistoryServer"));
    historyConnection_ = new QLineEdit(history);
    historyConnection_->setObjectName(QStringLiteral("HistoryConnection"));
    historyConnection_->setPlaceholderText(QStringLiteral("host=服务器 dbname=库名 user=用户名"));
    historyConnection_->setToolTip(
        QStringLiteral("libpq 连接串，例如 host=db.example.com dbname=jobs user=team，"
                       "或 postgresql://team@db.example.com/jobs"));
    historyConnection_->setClearButtonEnabled(true);
    historyPasswordEdit_ = new QLineEdit(history);
    historyPasswordEdit_->setObjectName(QStringLiteral("HistoryPassword"));
    historyPasswordEdit_->setEchoMode(QLineEdit::Password);
    historyPasswordEdit_->setPlaceholderText(QStringLiteral("不保存；长期使用请写入 ~/.pgpass"));
    historyPasswordEdit_->setToolTip(QStringLiteral(
        "密码只在本次运行中使用，不写入设置文件和日志。长期使用请把密码写入 ~/.pgpass（或 PGPASSFILE 指向的文件）。"));
    auto* historyGrid = new QGridLayout(history);
    historyGrid->addWidget(historyLocal_, 0, 0, 1, 2);
    historyGrid->addWidget(historyServer_, 1, 0);
    historyGrid->addWidget(historyConnection_, 1, 1);
    historyGrid->addWidget(new QLabel(QStringLiteral("密码："), history), 2, 0, Qt::AlignRight);
    historyGrid->addWidget(historyPasswordEdit_, 2, 1);
    // Only the server button is connected: the two radio buttons share a parent and are exclusive,
    // so switching either way toggles this one.
    connect(historyServer_, &QRadioButton::toggled, this, &CrawlSettingsDialog::updateOk);
    connect(historyConnection_, &QLineEdit::textChanged, this, &CrawlSettingsDialog::updateOk);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("每个关键词最多页数："), maxPages_);
    form->addRow(QStringLiteral("列表页间隔："), listDelay_);
    form->addRow(QStringLiteral("详情请求间隔："), detailDelay_);
    form->addRow(QStringLiteral("详情并发数："), concurrency_);
    form->addRow(QStringLiteral("重试次数："), retries_);
    form->addRow(QStringLiteral("代理："), proxy_);
    form->addRow(QString(), ignoreCertificates_);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Problem"));
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    problem_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             QDialogButtonBox::RestoreDefaults,
                                         this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QPushButton* defaults = buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setText(QStringLiteral("恢复默认"));
    // accepted goes to the overridden accept, which checks again before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CrawlSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CrawlSettingsDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] {
        // The history is no crawl choice: it stays as it is shown.
        const std::string password = historyPasswordEdit_->text().toStdString();
        // A default-constructed CrawlSettings holds the first-run choices; only the history server
        // is copied in, and only when the server is chosen. With "host=a dbname=b" chosen, the
        // server stays chosen with that string. The password is saved first because showSettings
        // overwrites its field from the connection string.
        CrawlSettings first;
        first.historyServer = historyServer_->isChecked() ? historyConnection_->text().trimmed().toStdString() : "";
        showSettings(first);
        historyPasswordEdit_->setText(QString::fromStdString(password));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(regions);
    layout->addLayout(form);
    layout->addWidget(history);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    // Called last, because showSettings ends in updateOk, which needs problem_ and ok_ to exist.
    showSettings(settings);
}

void CrawlSettingsDialog::showSettings(const CrawlSettings& settings)
{
    // Clamping keeps every value within the spin boxes' ranges before it is set.
    const CrawlSettings s = clampedCrawlSettings(settings);
    for (std::size_t i = 0; i < regionBoxes_.size(); ++i) {
        const std::string code(searchRegions()[i].code);
        // A code in s.regions that has no box is dropped without notice.
        regionBoxes_[i]->setChecked(std::find(s.regions.begin(), s.regions.end(), code) != s.regions.end());
    }
    maxPages_->setValue(s.maxPages);
    listDelay_->setValue(s.listDelayMs);
    detailDelay_->setValue(s.detailDelayMs);
    concurrency_->setValue(s.detailConcurrency);
    retries_->setValue(s.retries);
    proxy_->setText(QString::fromStdString(s.proxy));
    ignoreCertificates_->setChecked(s.ignoreCertificateErrors);
    // An empty server string means the local history.
    const bool server = !s.historyServer.empty();
    (server ? historyServer_ : historyLocal_)->setChecked(true);
    // A password written into the connection string (by hand, in the file) shows only as dots.
    const std::string password = passwordIn(s.historyServer);
    // With a password in the string, the field shows the string without it, and the password goes
    // to the password field.
    historyConnection_->setText(
        QString::fromStdString(password.empty() ? s.historyServer : withoutPassword(s.historyServer)));
    historyPasswordEdit_->setText(QString::fromStdString(password));
    // setChecked emits no signal when the state does not change, so OK and the problem text are
    // brought up to date explicitly.
    updateOk();
}

CrawlSettings CrawlSettingsDialog::settings() const
{
    CrawlSettings s;
    // The default value may already hold regions; clearing it means only ticked boxes count.
    s.regions.clear();
    for (std::size_t i = 0; i < regionBoxes_.size(); ++i)
        if (regionBoxes_[i]->isChecked()) s.regions.emplace_back(searchRegions()[i].code);
    s.maxPages = maxPages_->value();
    s.listDelayMs = listDelay_->value();
    s.detailDelayMs = detailDelay_->value();
    s.detailConcurrency = concurrency_->value();
    s.retries = retries_->value();
    // Surrounding spaces are dropped so that they cannot make a valid address look unusable.
    s.proxy = proxy_->text().trimmed().toStdString();
    s.ignoreCertificateErrors = ignoreCertificates_->isChecked();
    s.historyServer.clear();
    if (historyServer_->isChecked()) {
        const std::string typed = historyConnection_->text().trimmed().toStdString();
        // Any password inside the typed string is stripped, so the returned settings never carry
        // it.
        s.historyServer = passwordIn(typed).empty() ? typed : withoutPassword(typed);
    }
    return s;
}

std::string CrawlSettingsDialog::historyPassword() const
{
    // With the local history chosen, nothing is returned, even if a password was typed.
    if (!historyServer_->isChecked()) return std::string();
    const std::string typed = historyPasswordEdit_->text().toStdString();
    // The field is read untrimmed, since spaces can be part of a password; when it is empty, a
    // password inside the connection string is used.
    return typed.empty() ? passwordIn(historyConnection_->text().trimmed().toStdString()) : typed;
}

QString CrawlSettingsDialog::historyProblem() const
{
    // An empty text means no problem, for the local history and for a readable connection string
    // alike.
    if (!historyServer_->isChecked()) return QString();
    const std::string typed = historyConnection_->text().trimmed().toStdString();
    if (typed.empty())
        return QStringLiteral("请填写历史库服务器的连接串，例如 host=db.example.com dbname=jobs user=team。");
    if (!isReadableConnection(typed))
        return QStringLiteral("历史库服务器的连接串无法读懂：请写成 host=… dbname=… user=… 或 postgresql://… 的形式。");
    return QString();
}

// Only the first problem is shown, in this order: regions, proxy, history. With no region chosen
// and a bad proxy, only the region message appears.
void CrawlSettingsDialog::updateOk()
{
    const bool anyRegion =
        std::any_of(regionBoxes_.begin(), regionBoxes_.end(), [](const QCheckBox* box) { return box->isChecked(); });
    const bool proxyUsable = isUsableProxy(proxy_->text().trimmed().toStdString());
    QString problem;
    if (!anyRegion) problem = QStringLiteral("请至少选择一个地区。");
    else if (!proxyUsable)
        problem = QStringLiteral("代理须为 http://、https:// 或 socks5:// 开头的地址，例如 http://127.0.0.1:8080。");
    else
        problem = historyProblem();
    // With the local history chosen, the server fields are disabled but keep their text.
    historyConnection_->setEnabled(historyServer_->isChecked());
    historyPasswordEdit_->setEnabled(historyServer_->isChecked());
    problem_->setText(problem);
    ok_->setEnabled(problem.isEmpty());
}

void CrawlSettingsDialog::accept()
{
    // accept can also be reached without the OK button, so the check runs again, and the dialog
    // stays open while a problem remains.
    updateOk();
    if (!ok_->isEnabled()) return;
    QDialog::accept();
}
