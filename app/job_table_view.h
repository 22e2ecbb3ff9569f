#pragma once
// JobTableView: the job table as the window shows it, over JobViewModel (search and sort change
// the view only, never the table).
//
// - A click on a column title sorts by it: ascending, descending, then the table's own order
//   again; the title shows the direction.
// - The search box (createSearchBox) shows only the rows holding its text.
// - Ctrl+C copies the selected rows (or cells) as tab-separated text with the column titles as
//   its first line (SelectionCopy). Ctrl+A selects every row.
// - A double click on an address cell opens an http or https address in the browser.
// - Row numbers (the table's, 1-based) stand on the left; a cut-off cell shows its whole text as
//   a tooltip.
// viewStatusChanged tells what the window's status line should say about the view.

#include <memory>

#include <QPointer>
#include <QString>
#include <QTableView>

class JobTableModel;
class JobViewModel;
class QLineEdit;
class SelectionCopy;
class QTimer;

class JobTableView : public QTableView {
    Q_OBJECT

public:
    JobTableView(JobTableModel& model, QWidget* parent = nullptr);
    ~JobTableView() override;

    // Makes the search box (object name "SearchBox", placeholder "搜索") as a child of window,
    // which places it. Typing searches (after a short pause when the table is large), Esc clears
    // the box; with findShortcut, Ctrl+F anywhere in window goes to it (a window with a 搜索
    // command of its own calls focusSearchBox instead).
    QLineEdit* createSearchBox(QWidget* window, bool findShortcut = true);
    // Puts the focus in the search box with its text selected.
    void focusSearchBox();

    // "显示 n / 共 N 行" while a search is on, and a note while the view is sorted; "" otherwise.
    QString viewStatus() const;

    // Copies the selection to the clipboard (Ctrl+C). Cells are copied whole: a copy of many or
    // huge cells is built over several turns of the event loop (the status says how far it is)
    // and reaches the clipboard when it is whole; a change of the table's rows or cells meanwhile
    // drops it, and the status says so.
    void copySelection();
    // A copy is being built.
    bool copying() const;

    // The view's rows over the table (search and sort).
    JobViewModel& rows() { return *rows_; }

signals:
    void viewStatusChanged(const QString& status);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void continueCopy();
    void dropCopy();
    void announceStatus();
    void onTitleClicked(int column);
    void openAddress(const QModelIndex& index);

    JobViewModel* rows_ = nullptr;
    QPointer<QLineEdit> searchBox_;
    QTimer* searchPause_ = nullptr;
    std::unique_ptr<SelectionCopy> copy_;
    QTimer* copyStep_ = nullptr;
    QString copyNote_;
};
