#pragma once
// ActivityLog: the window's log box. Lines are appended at the end and the box scrolls to them.
//
// Lines arriving fast (a crawl logs one per posting) are painted together, at most once a frame:
// the first line of a frame shows at once, later ones when the frame ends (linesShown tells
// then). The user may type into the box, but an undo never takes back appended lines.

#include <QPlainTextEdit>
#include <QString>

class QTimer;

class ActivityLog : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // Appends the line and a line break (a CR LF inside the line is one break).
    void appendLine(const QString& line);
    // The log exactly as appended: every line ended by CR LF (the box itself keeps LF).
    QString logText() const;

signals:
    // The lines of a frame have been painted.
    void linesShown();

private:
    void startFrame();
    void endFrame();

    QTimer* frameTimer_ = nullptr;
    // Lines wait for the end of an open frame.
    bool framePending_ = false;
    // Lines went in during the frame without the box's layout hearing of them.
    bool layoutPending_ = false;
};
