#include "app/activity_log.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Lines arriving faster than this are painted together (thirty times a second).
constexpr int kFrameMs = 33;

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
}

void ActivityLog::appendLine(const QString& line)
{
    // The document separates lines by paragraph breaks; a CR LF in the line is one break.
    QString added = line;
    added.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    added += QLatin1Char('\n');
    if (framePending_) {
        // Scrolling and painting wait for the frame's end when lines come fast. So does the
        // layout: told of every line, the box would lay each one out to size its scroll range,
        // though most of them scroll by unseen.
        const QSignalBlocker quiet(document()->documentLayout());
        appendText(document(), added);
        layoutPending_ = true;
        return;
    }
    appendText(document(), added);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    startFrame();
}

void ActivityLog::startFrame()
{
    // The first change of a frame shows at once; later ones are collected until the frame ends
    // and then shown together.
    framePending_ = true;
    viewport()->setUpdatesEnabled(false);
    frameTimer_->start();
}

void ActivityLog::endFrame()
{
    framePending_ = false;
    viewport()->setUpdatesEnabled(true);
    if (layoutPending_) {
        // The frame's lines are laid out once: only those the box shows.
        layoutPending_ = false;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
        emit layout->update();
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    emit linesShown();
}

QString ActivityLog::logText() const
{
    QString raw = document()->toRawText();
    // Every paragraph break of the document was a CR LF.
    raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    raw.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return raw;
}
