#pragma once
// ActivityLog: the window's log box. Lines are appended at the end and the box scrolls to them.
//
// Lines arriving fast (a crawl logs one per posting) go into the box together, at most once a
// frame: the first line of a frame shows at once, later ones wait and go in as one edit when the
// frame ends (linesShown tells then), or before the user's next key, click or input-method
// event reaches the box, so what the user types comes after them. Appending asks the input
// method nothing (the box tells it of its cursor only when the user moves it or types). The user
// may type into the box, but an undo never takes back appended lines.

#include <QPlainTextEdit>
#include <QString>

class QTimer;

class ActivityLog : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // Appends the line and a line break (a CR LF inside the line is one break).
    void appendLine(const QString& line);
    // The log exactly as appended: every line ended by CR LF (the box itself keeps LF). Lines
    // still waiting for the frame's end are part of it.
    QString logText() const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

signals:
    // The lines of a frame have been painted.
    void linesShown();

private slots:
    // The text control's cursor moved or its text changed: the input method hears of it unless
    // the change is an append.
    void cursorOrTextMoved();

private:
    void startFrame();
    void endFrame();
    // Puts the waiting lines into the box, as one edit.
    void flushWaitingLines();
    void appendToDocument(const QString& added);

    QTimer* frameTimer_ = nullptr;
    // Lines wait for the end of an open frame.
    bool framePending_ = false;
    // Lines went in during the frame without the box's layout hearing of them.
    bool layoutPending_ = false;
    // Lines appended during the open frame, each ended by a line feed.
    QString waiting_;
    bool appending_ = false;
};
