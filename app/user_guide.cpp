/*
 * Builds the in-program guide as HTML and shows it in a non-modal dialog. userGuideHtml joins the
 * fixed steps text, a list made from the cleaning rules in index order, and the file-locations
 * text with the data folder filled in. showUserGuide puts that HTML into a text browser with a
 * Close button.
 */
#include "app/user_guide.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/gbk_qstring.h"
#include "data/cleaning_rules.h"

namespace {

constexpr const char* kGuideSteps = R"(
<h2>使用说明</h2>
<h3>从采集到报告</h3>
<ol>
<li><b>输入关键词</b>：在左上角的输入框里输入职位关键词（例如 java），按回车或点“爬取列表”。
程序逐页读取 51job 的搜索结果，每个职位一行，日志里写出页数和进度。</li>
<li><b>爬取详情</b>：点“爬取详情”，程序打开每一行的职位页面，补全公司规模、公司类型、招聘人数、
学历、行业和工作经验。随时可以点“停止”或按 Esc，已经取到的行都保留。</li>
<li><b>数据清洗</b>：点“数据清洗”，按下面的规则把表格整理成统一的格式，并删除无法使用的行。</li>
<li><b>去重</b>：点“去重”，删除重复的职位。</li>
<li><b>保存</b>：点“保存”（Ctrl+S），输入一个名字，表格保存为数据文件；以后在左下的文件列表里点它即可重新打开。</li>
<li><b>导出</b>：“导出CSV…”和“导出Excel…”把表格写到你选择的位置，日志里写出路径和行数。</li>
<li><b>统计与报告</b>：点“统计”查看薪资、学历、经验、城市等图表；图表可以保存为图片。</li>
</ol>
<h3>清洗规则（按顺序作用于每一行）</h3>
)";

constexpr const char* kGuideFiles = R"(
<h3>文件放在哪里</h3>
<ul>
<li>数据文件：保存时输入的名字加上 .txt，放在数据文件夹 <b>%1</b> 中，左下的文件列表就是这个文件夹。</li>
<li>CSV 和 Excel：放在导出时选择的位置；写完之前原来的文件不会被改动。</li>
</ul>
<h3>快捷键</h3>
<p>Ctrl+S 保存 · Ctrl+F 搜索表格 · Ctrl+C 复制选中的行 · Ctrl+A 全选 · Esc 停止采集 · F5 刷新文件列表 · F1 本说明</p>
)";

}  // namespace

QString userGuideHtml(const QString& dataDirectory)
{
    QString html = QString::fromUtf8(kGuideSteps);
    html += QLatin1String("<ul>");
    // Each rule gets a prefix telling whether it deletes the row or rewrites it; its name is
    // converted from GBK and escaped, so any < or & in it shows as text.
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        const QString what = QString::fromUtf8(cleaningRuleDeletes(rule) ? "删除该行：" : "改写：");
        html += QLatin1String("<li>") + what + gbkToQString(cleaningRuleName(rule)).toHtmlEscaped() +
                QLatin1String("</li>");
    }
    html += QLatin1String("</ul>");
    // The folder path is escaped before it replaces %1, the one placeholder in that text, because
    // it lands inside HTML.
    html += QString::fromUtf8(kGuideFiles).arg(dataDirectory.toHtmlEscaped());
    return html;
}

void showUserGuide(QWidget* parent, const QString& dataDirectory)
{
    auto* guide = new QDialog(parent);
    guide->setObjectName(QStringLiteral("UserGuide"));
    // The dialog deletes itself when closed by Close, Esc or the window frame, so each call makes
    // a fresh one and none pile up under parent.
    guide->setAttribute(Qt::WA_DeleteOnClose);
    guide->setWindowTitle(QString::fromUtf8("使用说明 — jobcollector"));
    auto* text = new QTextBrowser(guide);
    text->setObjectName(QStringLiteral("UserGuideText"));
    text->setAccessibleName(QString::fromUtf8("使用说明"));
    text->setHtml(userGuideHtml(dataDirectory));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, guide);
    QObject::connect(buttons, &QDialogButtonBox::rejected, guide, &QDialog::reject);
    auto* layout = new QVBoxLayout(guide);
    layout->addWidget(text);
    layout->addWidget(buttons);
    guide->resize(640, 560);
    guide->show();
}
