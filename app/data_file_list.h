#pragma once
// DataFileList: the list of the data files in a folder, one of which may be the chosen one (the
// file the table came from).
//
// Relisting is never the user's choice: it emits nothing, and the chosen name stays chosen when
// it is listed again (otherwise nothing is chosen). The list never unchooses on its own: a
// selection that goes away comes back. When the user selects another entry, fileSelected tells
// its name; the owner decides whether it becomes the chosen one (setChosenFile) or the choice
// stays (showChosenFile). A click on the chosen entry itself tells chosenFileClicked.
// Entries keep their file name's own bytes: the text shown may have lost some.

#include <string>
#include <vector>

#include <QListWidget>
#include <QString>

// One file of a directory: its name's own bytes (which need not be valid UTF-8) and the name as
// shown (invalid bytes become U+FFFD).
struct DirectoryEntry {
    std::string name;
    QString shown;
};

// The plain files in the directory (symbolic links to plain files included), sorted by the name
// as shown, then by its bytes; directories, dot-files and the crawl history's files are left out.
// Nothing for a missing directory; "" means the current directory.
std::vector<DirectoryEntry> listPlainFiles(const std::string& directory);

class DataFileList : public QListWidget {
    Q_OBJECT

public:
    explicit DataFileList(QWidget* parent = nullptr);

    // The folder listed; writing it (even with the same value) relists at once.
    const std::string& directory() const { return directory_; }
    void setDirectory(const std::string& directory);

    // The chosen entry's file name as its own bytes (no directory), "" when none.
    const std::string& chosenFile() const { return chosen_; }
    // Makes name the chosen file ("" for none) and shows it chosen when it is listed.
    void setChosenFile(const std::string& name);
    // Selects the chosen file's entry again (or nothing).
    void showChosenFile();
    // A hint shown in the empty list (what it is for), greyed like a box's placeholder.
    void setPlaceholderText(const QString& text);

signals:
    void fileSelected(const std::string& name);
    void chosenFileClicked(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onSelectionChanged();
    int entryRow(const std::string& name) const;

    std::string directory_;
    std::string chosen_;  // the file name's own bytes
    QString placeholder_;
};
