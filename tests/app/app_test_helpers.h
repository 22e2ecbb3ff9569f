#pragma once
// Helpers of the window tests: a scratch run directory and finding the window's controls.

#include <functional>
#include <string>

#include <QApplication>
#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

// A fresh directory that is removed with the object.
class ScratchDir {
public:
    ScratchDir();
    // The directory itself, or a path below it (UTF-8).
    std::string path(const std::string& relative = std::string()) const;
    // Writes a file (creating missing parent directories).
    void writeFile(const std::string& relative, const std::string& bytes) const;
    void makeDir(const std::string& relative) const;

private:
    QTemporaryDir dir_;
};

template <class Control>
Control* control(QWidget& window, const char* name)
{
    auto* found = window.findChild<Control*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList entries(const QListWidget& list);

// Answers the next modal box once it is up (call it before the code that shows the box). A box of
// another kind is a test failure and is closed. A job that lets the window answer before it shows
// the box (while it writes a file) finds no box up yet: it is looked for again a little later.
template <class Box>
void answerNextModal(std::function<void(Box*)> answer, int delayMs = 0, int triesLeft = 500)
{
    QTimer::singleShot(delayMs, qApp, [answer, triesLeft] {
        if (!QApplication::activeModalWidget() && triesLeft > 0) {
            answerNextModal<Box>(answer, 10, triesLeft - 1);
            return;
        }
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no modal box of the expected kind";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        answer(box);
    });
}

// Answers the next unsaved-changes question with the button of that text (保存, 不保存, 取消),
// after checking the box's text and its three buttons. Sets *asked when the box came.
void answerUnsavedQuestion(const char* button, bool* asked = nullptr);

// Processes events until done() holds or timeoutMs passed; whether done() held.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the program's event loop until something ends it and returns its exit code; a loop still
// running after safetyMs is ended with exit code 2.
int execWithSafetyNet(int safetyMs);

// Collects Qt warnings while it lives (the model tester reports its findings as warnings).
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings;
};
