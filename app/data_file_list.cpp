#include "app/data_file_list.h"

#include <vector>

#include <QSignalBlocker>

#include "app/data_directory.h"

namespace {

constexpr int kFileNameRole = Qt::UserRole;

std::string entryName(const QListWidgetItem* item)
{
    return item ? item->data(kFileNameRole).toByteArray().toStdString() : std::string();
}

}  // namespace

DataFileList::DataFileList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("DataFileList"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &DataFileList::onSelectionChanged);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const std::string name = entryName(item);
        if (!name.empty() && name == chosen_) emit chosenFileClicked(name);
    });
}

void DataFileList::setDirectory(const std::string& directory)
{
    directory_ = directory;
    const std::vector<DirectoryEntry> files = listPlainFiles(directory);
    const QSignalBlocker quiet(this);
    clear();
    for (const DirectoryEntry& file : files) {
        auto* item = new QListWidgetItem(file.shown, this);
        item->setData(kFileNameRole, QByteArray::fromStdString(file.name));
    }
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
        setCurrentRow(-1);
    }
}

int DataFileList::entryRow(const std::string& name) const
{
    for (int row = 0; row < count(); ++row) {
        if (entryName(item(row)) == name) return row;
    }
    return -1;
}

void DataFileList::onSelectionChanged()
{
    const QList<QListWidgetItem*> selected = selectedItems();
    const std::string name = selected.isEmpty() ? std::string() : entryName(selected.first());
    if (name == chosen_) return;
    if (name.empty()) {
        showChosenFile();
        return;
    }
    emit fileSelected(name);
}
