/*
 * Loads and saves which cleaning rules are on, and runs the dialog that lets the user tick them
 * while seeing what each would do to the current table. Every change of the ticks goes through
 * recount. It stops any running count, raises generation_ and starts a worker thread on a copy of
 * the choice. The worker posts its CleaningEffects back to the window's thread, where showEffects
 * fills the impact and example columns only if no later count has begun. filling_ keeps
 * itemChanged signals raised while the code fills cells from counting as ticks, and the destructor
 * joins the worker before the dialog goes.
 */
#include "app/cleaning_rules_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/gbk_qstring.h"

namespace {

constexpr const char* kTitle = "清洗规则";
constexpr const char* kExplanation =
    "数据清洗按下列顺序执行勾选的规则。删除规则删去整行，其余规则改写单元格；未勾选的规则不执行。";
constexpr const char* kCounting = "正在计算当前表格中各规则影响的行数…";
constexpr const char* kSummary = "当前表格%1条：按勾选的规则将删除%2条，保留%3条。";
constexpr const char* kDeletes = "删除%1条";
constexpr const char* kChanges = "修改%1条";
constexpr const char* kDeleted = "（删除）";
constexpr const char* kEmpty = "（空）";
constexpr const char* kArrow = " → ";
constexpr const char* kExampleSeparator = "；";
constexpr const char* kAllOn = "全部勾选";
constexpr const char* kHeaders[] = {"规则", "影响", "示例（前 → 后）"};
constexpr const char* kSettingsGroup = "clean";

// The first size, fitting a 1366 x 768 screen.
constexpr int kWidth = 900;
constexpr int kHeight = 560;

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An empty cell shows as the kEmpty placeholder, so an example that empties a cell still reads as
// before → （空）.
QString cellText(const Text& t)
{
    return t.empty() ? u8(kEmpty) : gbkToQString(t);
}

}  // namespace

CleaningChoice loadCleaningChoice()
{
    // Both functions open the same user-scope INI file under the application name, so a choice
    // saved here is what the next load reads.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("jobcollector"),
                       QStringLiteral("jobcollector"));
    settings.beginGroup(QLatin1String(kSettingsGroup));
    CleaningChoice choice;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        // A rule with no key in the file counts as on, so a fresh settings file turns every rule
        // on.
        choice.set(rule, settings.value(QLatin1String(cleaningRuleKey(rule)), true).toBool());
    }
    return choice;
}

void saveCleaningChoice(const CleaningChoice& choice)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("jobcollector"),
                       QStringLiteral("jobcollector"));
    settings.beginGroup(QLatin1String(kSettingsGroup));
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        settings.setValue(QLatin1String(cleaningRuleKey(rule)), choice.isOn(rule));
    }
}

CleaningRulesDialog::CleaningRulesDialog(const JobTable& table, const CleaningChoice& choice, QWidget* parent)
    : QDialog(parent), table_(table), choice_(choice)
{
    setWindowTitle(u8(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(u8(kExplanation), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // Row i holds the rule cleaningRuleAt(i); ruleTicked relies on that to map a row back to its
    // rule.
    rules_ = new QTableWidget(kCleaningRuleCount, 3, this);
    rules_->setObjectName(QStringLiteral("CleaningRules"));
    QStringList headers;
    for (const char* h : kHeaders) headers << u8(h);
    rules_->setHorizontalHeaderLabels(headers);
    rules_->verticalHeader()->hide();
    rules_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    rules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules_->setSelectionMode(QAbstractItemView::NoSelection);
    rules_->setWordWrap(false);
    rules_->setTextElideMode(Qt::ElideRight);
    rules_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    rules_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    rules_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(rules_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("CleaningSummary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QPushButton* allOn = buttons->addButton(u8(kAllOn), QDialogButtonBox::ResetRole);
    connect(allOn, &QPushButton::clicked, this, [this] {
        // Replaces the choice by a default-constructed one, then refills the tick boxes and counts
        // again.
        choice_ = CleaningChoice();
        fillRules();
        recount();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(rules_, &QTableWidget::itemChanged, this, &CleaningRulesDialog::ruleTicked);

    // fillRules must run before recount, since showEffects writes into the column 1 and 2 items
    // that fillRules creates.
    fillRules();
    rules_->resizeColumnsToContents();
    resize(kWidth, kHeight);
    recount();
}

CleaningRulesDialog::~CleaningRulesDialog()
{
    stopCounting();
}

void CleaningRulesDialog::fillRules()
{
    filling_ = true;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        auto* name = new QTableWidgetItem(gbkToQString(cleaningRuleName(rule)));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(choice_.isOn(rule) ? Qt::Checked : Qt::Unchecked);
        rules_->setItem(i, 0, name);
        // Columns 1 and 2 are created once and kept, so refilling the ticks does not blank counts
        // already shown.
        if (!rules_->item(i, 1)) rules_->setItem(i, 1, new QTableWidgetItem);
        if (!rules_->item(i, 2)) rules_->setItem(i, 2, new QTableWidgetItem);
    }
    filling_ = false;
}

void CleaningRulesDialog::ruleTicked(QTableWidgetItem* item)
{
    // Text set in the count and example cells, and check states set while filling, are not ticks.
    if (filling_ || item->column() != 0) return;
    choice_.set(cleaningRuleAt(item->row()), item->checkState() == Qt::Checked);
    recount();
}

void CleaningRulesDialog::stopCounting()
{
    // cancel_ is handed to previewCleaning; it is cleared again after the join so the next count
    // starts uncancelled.
    cancel_ = true;
    if (counting_.joinable()) counting_.join();
    cancel_ = false;
}

void CleaningRulesDialog::recount()
{
    stopCounting();
    // With two quick ticks, the first count carries generation 1 and the second raises generation_
    // to 2, so a result of the first that is still queued is dropped in showEffects.
    const int generation = ++generation_;
    summary_->setText(u8(kCounting));
    // The worker gets its own copy of the choice, so later ticks on the window's thread never
    // change the choice a running count uses.
    const CleaningChoice choice = choice_;
    counting_ = std::thread([this, choice, generation] {
        std::optional<CleaningEffects> effects = previewCleaning(table_, choice, &cancel_);
        if (!effects) return;
        // Shown on the window's thread; dropped when the dialog has gone meanwhile.
        QMetaObject::invokeMethod(
            this, [this, effects = std::move(*effects), generation] { showEffects(effects, generation); },
            Qt::QueuedConnection);
    });
}

void CleaningRulesDialog::showEffects(const CleaningEffects& effects, int generation)
{
    if (generation != generation_) return;  // a later count is on its way
    filling_ = true;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        const RuleEffect& effect = effects.of(rule);
        const bool deletes = cleaningRuleDeletes(rule);
        rules_->item(i, 1)->setText(u8(deletes ? kDeletes : kChanges).arg(effect.rows));
        QStringList examples;
        for (const auto& [before, after] : effect.examples) {
            // A deleting rule shows the kDeleted mark instead of an after value, since the whole
            // row goes.
            examples << cellText(before) + u8(kArrow) + (deletes ? u8(kDeleted) : cellText(after));
        }
        QTableWidgetItem* shown = rules_->item(i, 2);
        shown->setText(examples.join(u8(kExampleSeparator)));
        // The cell shows the examples on one line, elided at the right; the tooltip lists them one
        // per line.
        shown->setToolTip(examples.join(QLatin1Char('\n')));
        const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
        const QColor normal = palette().color(QPalette::Active, QPalette::Text);
        // The count and examples of a rule that is off stay shown, in the disabled text colour.
        for (int c = 1; c < 3; ++c) rules_->item(i, c)->setForeground(choice_.isOn(rule) ? normal : grey);
    }
    filling_ = false;
    rules_->resizeColumnToContents(1);
    // For example, a table of 120 rows with 15 to delete reads 120, 15 and 105 kept.
    summary_->setText(u8(kSummary).arg(effects.rows).arg(effects.deleted).arg(effects.rows - effects.deleted));
}
