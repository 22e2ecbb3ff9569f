// 采集设置 through the window: the dialog, the settings file it writes (read back by the plain
// reader the command line uses, and the other way round), and the regions on the status line.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/crawl_settings_dialog.h"
#include "app/crawl_settings_store.h"
#include "app/main_window.h"
#include "history/server_password.h"
#include "app_test_helpers.h"
#include "settings/crawl_settings_file.h"

namespace {

// Each case starts without a settings file (the test binary's own config folder).
class CrawlSettingsDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(QString::fromStdString(crawlSettingsFilePath()));
        window.show();
    }
    void TearDown() override { QFile::remove(QString::fromStdString(crawlSettingsFilePath())); }

    QString statusLine() { return window.findChild<QLabel*>(QStringLiteral("StatusLine"))->text(); }

    ScratchDir scratch;
    MainWindow window{scratch.path("run"), "127.0.0.1:1"};
};

TEST_F(CrawlSettingsDialogTest, FirstRunChoicesAreShandongAloneEveryPageThreeSecondsApart)
{
    const CrawlSettings s = window.crawlSettings();
    EXPECT_EQ(s.regions, std::vector<std::string>{"120000"});
    EXPECT_EQ(s.maxPages, 0);
    EXPECT_EQ(s.listDelayMs, 3000);
    EXPECT_EQ(s.detailConcurrency, 1);
    EXPECT_TRUE(statusLine().contains(QStringLiteral("地区：山东省"))) << statusLine().toStdString();
}

TEST_F(CrawlSettingsDialogTest, ChoicesMadeInTheDialogAreKeptForTheCommandLineToo)
{
    answerNextModal<CrawlSettingsDialog>([](CrawlSettingsDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("Region120000"))->setChecked(false);
        dialog->findChild<QCheckBox*>(QStringLiteral("Region010000"))->setChecked(true);
        dialog->findChild<QCheckBox*>(QStringLiteral("Region020000"))->setChecked(true);
        dialog->findChild<QSpinBox*>(QStringLiteral("MaxPages"))->setValue(5);
        dialog->findChild<QSpinBox*>(QStringLiteral("DetailConcurrency"))->setValue(3);
        dialog->findChild<QSpinBox*>(QStringLiteral("Retries"))->setValue(1);
        dialog->findChild<QLineEdit*>(QStringLiteral("Proxy"))->setText(QStringLiteral("socks5://127.0.0.1:1080"));
        dialog->findChild<QCheckBox*>(QStringLiteral("IgnoreCertificateErrors"))->setChecked(true);
        dialog->accept();
    });
    window.openCrawlSettings();
    const CrawlSettings plain = readCrawlSettings(crawlSettingsFilePath());
    EXPECT_EQ(plain.regions, (std::vector<std::string>{"010000", "020000"}));
    EXPECT_EQ(plain.maxPages, 5);
    EXPECT_EQ(plain.detailConcurrency, 3);
    EXPECT_EQ(plain.retries, 1);
    EXPECT_EQ(plain.proxy, "socks5://127.0.0.1:1080");
    EXPECT_TRUE(plain.ignoreCertificateErrors);
    EXPECT_EQ(window.crawlSettings().regions, plain.regions);
    EXPECT_TRUE(statusLine().contains(QStringLiteral("地区：北京、上海"))) << statusLine().toStdString();
}

TEST_F(CrawlSettingsDialogTest, AFileWrittenWithoutTheWindowIsWhatTheWindowUses)
{
    CrawlSettings s;
    s.regions = {"000000", "330000"};
    s.listDelayMs = 1500;
    s.historyServer = "host=db dbname=jobs";
    std::string reason;
    ASSERT_TRUE(writeCrawlSettings(crawlSettingsFilePath(), s, reason)) << reason;
    const CrawlSettings r = window.crawlSettings();
    EXPECT_EQ(r.regions, s.regions);
    EXPECT_EQ(r.listDelayMs, 1500);
    EXPECT_EQ(r.historyServer, s.historyServer);

    // An administrator's unquoted list, as QSettings reads it.
    QSettings file(QString::fromStdString(crawlSettingsFilePath()), QSettings::IniFormat);
    file.setValue(QStringLiteral("crawl/regions"), QStringList{QStringLiteral("040000"), QStringLiteral("050000")});
    file.sync();
    EXPECT_EQ(window.crawlSettings().regions, (std::vector<std::string>{"040000", "050000"}));
    EXPECT_EQ(readCrawlSettings(crawlSettingsFilePath()).regions, (std::vector<std::string>{"040000", "050000"}));
}

TEST_F(CrawlSettingsDialogTest, NoRegionOrAnUnusableProxyKeepsOkOff)
{
    CrawlSettingsDialog dialog(CrawlSettings(), &window);
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    dialog.findChild<QCheckBox*>(QStringLiteral("Region120000"))->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
    dialog.findChild<QCheckBox*>(QStringLiteral("Region000000"))->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    auto* proxy = dialog.findChild<QLineEdit*>(QStringLiteral("Proxy"));
    for (const char* bad : {"127.0.0.1:8080", "ftp://x", "http://"}) {
        proxy->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(ok->isEnabled()) << bad;
        EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("Problem"))->text().isEmpty());
    }
    proxy->setText(QStringLiteral("http://proxy.example:3128"));
    EXPECT_TRUE(ok->isEnabled());
    // A history server needs a connection string libpq can read.
    dialog.findChild<QRadioButton*>(QStringLiteral("HistoryServer"))->setChecked(true);
    auto* connection = dialog.findChild<QLineEdit*>(QStringLiteral("HistoryConnection"));
    for (const char* bad : {"", "host='unclosed", "nosuchkey=1"}) {
        connection->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(ok->isEnabled()) << bad;
        EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("Problem"))->text().isEmpty());
    }
    connection->setText(QStringLiteral("host=db.example dbname=jobs"));
    EXPECT_TRUE(ok->isEnabled());
    // 恢复默认 brings back the first-run choices.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults)->click();
    const CrawlSettings back = dialog.settings();
    EXPECT_EQ(back.regions, std::vector<std::string>{"120000"});
    EXPECT_EQ(back.proxy, "");
    // ... but leaves the history where it is.
    EXPECT_EQ(back.historyServer, "host=db.example dbname=jobs");
}

TEST_F(CrawlSettingsDialogTest, TheHistoryServerIsKeptWithoutItsPassword)
{
    const QString path = QString::fromStdString(crawlSettingsFilePath());
    auto fileText = [&path] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    struct Case {
        const char* typed;     // the connection string as typed
        const char* password;  // typed in the password field
        const char* stored;    // the connection string in the settings file
    };
    const Case cases[] = {
        {"host=db.example dbname=jobs user=team password=s3cret", "",
         "user='team' dbname='jobs' host='db.example'"},
        {"postgresql://team@db.example/jobs", "s3cret", "postgresql://team@db.example/jobs"},
        {"postgresql://team:old@db.example/jobs", "s3cret", "user='team' dbname='jobs' host='db.example'"},
    };
    for (const Case& c : cases) {
        answerNextModal<CrawlSettingsDialog>([&c](CrawlSettingsDialog* dialog) {
            EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("HistoryLocal"))->isChecked());
            EXPECT_FALSE(dialog->findChild<QLineEdit*>(QStringLiteral("HistoryConnection"))->isEnabled());
            dialog->findChild<QRadioButton*>(QStringLiteral("HistoryServer"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("HistoryConnection"))->setText(QString::fromUtf8(c.typed));
            dialog->findChild<QLineEdit*>(QStringLiteral("HistoryPassword"))->setText(QString::fromUtf8(c.password));
            dialog->accept();
        });
        window.openCrawlSettings();
        EXPECT_EQ(readCrawlSettings(crawlSettingsFilePath()).historyServer, c.stored) << c.typed;
        EXPECT_EQ(window.crawlSettings().historyServer, c.stored);
        EXPECT_FALSE(fileText().contains(QStringLiteral("s3cret"))) << fileText().toStdString();
        EXPECT_FALSE(fileText().contains(QStringLiteral("old")));
        // This run connects with the password.
        EXPECT_EQ(passwordIn(withRememberedPassword(c.stored)), "s3cret") << c.typed;

        // Opened again, the dialog shows the server, its password as dots only; 本机 takes the
        // server out of the file.
        answerNextModal<CrawlSettingsDialog>([&c](CrawlSettingsDialog* dialog) {
            EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("HistoryServer"))->isChecked());
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("HistoryPassword"));
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(password->text(), QStringLiteral("s3cret"));
            EXPECT_FALSE(dialog->findChild<QLineEdit*>(QStringLiteral("HistoryConnection"))
                             ->text()
                             .contains(QStringLiteral("s3cret")));
            dialog->findChild<QRadioButton*>(QStringLiteral("HistoryLocal"))->setChecked(true);
            dialog->accept();
        });
        window.openCrawlSettings();
        EXPECT_EQ(readCrawlSettings(crawlSettingsFilePath()).historyServer, "");
        rememberServerPassword(c.stored, "");
    }
}

TEST_F(CrawlSettingsDialogTest, CancelKeepsTheFileAsItWas)
{
    answerNextModal<CrawlSettingsDialog>([](CrawlSettingsDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("Region010000"))->setChecked(true);
        dialog->reject();
    });
    window.openCrawlSettings();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(crawlSettingsFilePath())));
    EXPECT_EQ(window.crawlSettings().regions, std::vector<std::string>{"120000"});
}

}  // namespace
