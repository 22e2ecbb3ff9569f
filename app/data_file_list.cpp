/*
 * Lists the plain files of the data folder and shows them in a single-selection list whose items
 * keep each file name's raw bytes under a user role. DataFileList holds the chosen name apart from
 * the selection. Relisting and reselecting run with signals blocked, so only a user's own
 * selection reaches onSelectionChanged. That handler emits fileSelected for a different file,
 * restores the chosen entry when the selection empties, and ignores the chosen file itself. A
 * click on the chosen entry is reported on its own.
 */
#include "app/data_file_list.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <QPainter>
#include <QSignalBlocker>

#include "history/history_jobs.h"

namespace {

// The raw name bytes are kept under this role, because the displayed text may have lost invalid
// bytes.
constexpr int kFileNameRole = Qt::UserRole;

// A null item gives "", which callers read as "no file".
std::string entryName(const QListWidgetItem* item)
{
    return item ? item->data(kFileNameRole).toByteArray().toStdString() : std::string();
}

}  // namespace

std::vector<DirectoryEntry> listPlainFiles(const std::string& directory)
{
    // The names are read as bytes: QDir leaves out names that are not valid in the locale's
    // encoding, and such a file must still be listed and opened by its own name.
    std::vector<DirectoryEntry> found;
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The history database's own files are never offered as data files.
        if (name.empty() || name[0] == '.' || isHistoryFileName(name)) continue;
        struct stat st;
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back({name, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
    }
    // Two names whose different invalid bytes both show as U+FFFD compare equal as text and are
    // then ordered by their bytes.
    std::sort(found.begin(), found.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const int shown = a.shown.compare(b.shown);
        return shown != 0 ? shown < 0 : a.name < b.name;
    });
    return found;
}

DataFileList::DataFileList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("DataFileList"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &DataFileList::onSelectionChanged);
    // Clicking the already selected entry changes no selection, so itemSelectionChanged stays
    // silent; this handler reports that click instead.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const std::string name = entryName(item);
        if (!name.empty() && name == chosen_) emit chosenFileClicked(name);
    });
}

void DataFileList::setPlaceholderText(const QString& text)
{
    placeholder_ = text;
    viewport()->update();
}

void DataFileList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    // The hint is painted only over an empty list, on top of the default painting.
    if (count() > 0 || placeholder_.isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The inset is a third of a text line, keeping the hint off the border.
    const int margin = fontMetrics().height() / 3;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

void DataFileList::setDirectory(const std::string& directory)
{
    directory_ = directory;
    const std::vector<DirectoryEntry> files = listPlainFiles(directory);
    // Blocks itemSelectionChanged while clearing and refilling, so relisting emits nothing.
    const QSignalBlocker quiet(this);
    clear();
    for (const DirectoryEntry& file : files) {
        auto* item = new QListWidgetItem(file.shown, this);
        item->setData(kFileNameRole, QByteArray::fromStdString(file.name));
    }
    // The chosen name survives only if it is still listed; otherwise the choice is dropped.
    const int row = chosen_.empty() ? -1 : entryRow(chosen_);
    if (row >= 0) {
        setCurrentRow(row);
    } else {
        chosen_.clear();
    }
}

void DataFileList::setChosenFile(const std::string& name)
{
    chosen_ = name;
    showChosenFile();
}

void DataFileList::showChosenFile()
{
    const QSignalBlocker quiet(this);
    const int row = chosen_.empty() ? -1 : entryRow(chosen_);
    if (row >= 0) {
        setCurrentRow(row);
    } else {
        clearSelection();
        // A current row of -1 removes the focus mark as well as the selection.
        setCurrentRow(-1);
    }
}

int DataFileList::entryRow(const std::string& name) const
{
    // A linear search comparing raw bytes, so names that display alike are still told apart.
    for (int row = 0; row < count(); ++row) {
        if (entryName(item(row)) == name) return row;
    }
    return -1;
}

void DataFileList::onSelectionChanged()
{
    const QList<QListWidgetItem*> selected = selectedItems();
    const std::string name = selected.isEmpty() ? std::string() : entryName(selected.first());
    // Reselecting the chosen entry, for example through showChosenFile, is not a new choice.
    if (name == chosen_) return;
    if (name.empty()) {
        // An emptied selection is undone by selecting the chosen entry again, so the list never
        // unchooses on its own.
        showChosenFile();
        return;
    }
    emit fileSelected(name);
}
