#include "app/activity_log.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Lines arriving faster than this are painted together, ten times a second: a log read while it
// runs (a crawl writes a line a row) needs no more, and each paint lays the new lines out.
constexpr int kFrameMs = 100;

// Appends to the document as one edit: a cursor that moves or inserts outside an edit lays out
// the line it ends on, to know where it stands on the screen.
void appendText(QTextDocument* document, const QString& added)
{
    QTextCursor end(document);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(added);
    end.endEditBlock();
}

}  // namespace

ActivityLog::ActivityLog(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("LogBox"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An undo history would keep a second copy of every line for as long as the window lives.
    setUndoRedoEnabled(false);
    // Tab leaves the log instead of typing a tab into it.
    setTabChangesFocus(true);

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(kFrameMs);
    connect(frameTimer_, &QTimer::timeout, this, &ActivityLog::endFrame);

    // Every change of the document moves the text control's "micro focus" and changes its text,
    // and the box passes each on to the input method, which asks the box three questions back.
    // An append does not move the user's cursor: the box passes on only the other changes.
    for (QObject* child : children()) {
        if (!child->inherits("QWidgetTextControl")) continue;
        if (disconnect(child, SIGNAL(microFocusChanged()), this, SLOT(updateMicroFocus())))
            connect(child, SIGNAL(microFocusChanged()), this, SLOT(cursorOrTextMoved()));
        if (disconnect(child, SIGNAL(textChanged()), this, SLOT(updateMicroFocus())))
            connect(child, SIGNAL(textChanged()), this, SLOT(cursorOrTextMoved()));
    }
}

void ActivityLog::cursorOrTextMoved()
{
    if (!appending_) updateMicroFocus();
}

void ActivityLog::appendToDocument(const QString& added)
{
    appending_ = true;
    appendText(document(), added);
    appending_ = false;
}

void ActivityLog::flushWaitingLines()
{
    if (waiting_.isEmpty()) return;
    {
        // The box's layout hears of the frame's lines at its end.
        const QSignalBlocker quiet(document()->documentLayout());
        appendToDocument(waiting_);
    }
    waiting_.clear();
    layoutPending_ = true;
}

bool ActivityLog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::ContextMenu:
        // What the user does next comes after the lines appended before it.
        flushWaitingLines();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

bool ActivityLog::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        flushWaitingLines();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void ActivityLog::appendLine(const QString& line)
{
    // The document separates lines by paragraph breaks; a CR LF in the line is one break.
    const bool hasBreaks = line.contains(QLatin1Char('\r'));
    if (framePending_ && !hasBreaks) {
        // Lines wait for the frame's end when they come fast, and go in then as one edit; so do
        // scrolling, painting and the layout: told of every line, the box would lay each one out
        // to size its scroll range, though most of them scroll by unseen.
        waiting_ += line;
        waiting_ += QLatin1Char('\n');
        return;
    }
    QString added = line;
    if (hasBreaks) added.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    added += QLatin1Char('\n');
    if (framePending_) {
        waiting_ += added;
        return;
    }
    appendToDocument(added);
    appending_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    appending_ = false;
    // A box nobody sees takes every line at once.
    if (isVisible()) startFrame();
}

void ActivityLog::startFrame()
{
    // The first change of a frame shows at once; later ones are collected (outside the document,
    // so they cause no painting) until the frame ends and then shown together. The box itself
    // stays free to paint: a job that appends a line between every two turns of the window would
    // otherwise start the next frame before the last one was ever painted.
    framePending_ = true;
    frameTimer_->start();
}

void ActivityLog::endFrame()
{
    flushWaitingLines();
    framePending_ = false;
    appending_ = true;
    if (layoutPending_) {
        // The frame's lines are laid out once: only those the box shows.
        layoutPending_ = false;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
        emit layout->update();
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    appending_ = false;
    emit linesShown();
}

QString ActivityLog::logText() const
{
    QString raw = document()->toRawText();
    // Every paragraph break of the document was a CR LF.
    raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    raw.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    QString waiting = waiting_;
    waiting.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return raw + waiting;
}
