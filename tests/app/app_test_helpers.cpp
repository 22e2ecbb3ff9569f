/*
 * Helpers shared by the window tests: a temporary directory, waiting on the event loop, answering
 * the unsaved-changes box, running the loop with a time limit and catching Qt messages. A
 * WarningCollector makes itself collect's target and installs collect as Qt's handler, keeping the
 * previous handler, which its destructor puts back.
 */
#include "app_test_helpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace {

// Set only while a WarningCollector lives; when it is null, collect records nothing.
WarningCollector* activeCollector = nullptr;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (activeCollector && type >= QtWarningMsg) activeCollector->warnings << message;
    // Passing every message on to the previous handler keeps Qt's usual output.
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

ScratchDir::ScratchDir()
{
    // A failure here is recorded and the test goes on; a constructor cannot use a fatal assertion.
    EXPECT_TRUE(dir_.isValid());
}

std::string ScratchDir::path(const std::string& relative) const
{
    std::string p = dir_.path().toStdString();
    if (!relative.empty()) p += "/" + relative;
    return p;
}

void ScratchDir::writeFile(const std::string& relative, const std::string& bytes) const
{
    const QString file = QString::fromStdString(path(relative));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A failed open ends only this call; the calling test goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << relative;
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void ScratchDir::makeDir(const std::string& relative) const
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path(relative)))) << relative;
}

QStringList entries(const QListWidget& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i) names << list.item(i)->text();
    return names;
}

void answerUnsavedQuestion(const char* button, bool* asked)
{
    const QString wanted = QString::fromUtf8(button);
    answerNextModal<QMessageBox>([wanted, asked](QMessageBox* box) {
        if (asked) *asked = true;
        EXPECT_EQ(box->text(), QString::fromUtf8("表格有未保存的修改，是否先保存？"));
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        // Both lists are sorted, so the order in which the platform gives the buttons does not
        // matter.
        texts.sort();
        QStringList expected{QString::fromUtf8("保存"), QString::fromUtf8("不保存"), QString::fromUtf8("取消")};
        expected.sort();
        EXPECT_EQ(texts, expected);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == wanted) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << wanted.toStdString();
        // Closing the box lets the modal loop return, so the test does not hang.
        box->reject();
    });
}

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // done() is checked before the deadline, so a condition that already holds returns true
        // even with a timeoutMs of 0.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

int execWithSafetyNet(int safetyMs)
{
    QTimer safety;
    safety.setSingleShot(true);
    // Exit code 2 makes exec return 2. The timer lives only as long as this call, so it cannot
    // fire after exec returns.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    safety.start(safetyMs);
    return QCoreApplication::exec();
}

WarningCollector::WarningCollector()
{
    activeCollector = this;
    previousHandler = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(previousHandler);
    activeCollector = nullptr;
}
