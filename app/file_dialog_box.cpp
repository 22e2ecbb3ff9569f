#include "app/file_dialog_box.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>

namespace {

// The dialog's size, type and date columns the Chinese way. Qt's file system model writes the
// type from its own untranslated words ("Folder") and sizes and dates in the system's locale,
// which the program's default locale does not reach.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kSizeColumn = 1;
        constexpr int kTypeColumn = 2;
        constexpr int kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < kSizeColumn || index.column() > kDateColumn) {
            return QIdentityProxyModel::data(index, role);
        }
        const QFileInfo file = files->fileInfo(mapToSource(index));
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        if (index.column() == kSizeColumn) return file.isDir() ? QString() : chinese.formattedDataSize(file.size());
        if (index.column() == kDateColumn) return chinese.toString(file.lastModified(), QLocale::ShortFormat);
        // What is left is the type column.
        static_assert(kTypeColumn > kSizeColumn && kTypeColumn < kDateColumn, "the type column lies between");
        if (file.isDir()) return QString::fromUtf8("文件夹");
        if (file.suffix().isEmpty()) return QString::fromUtf8("文件");
        return file.suffix().toUpper() + QString::fromUtf8(" 文件");
    }
};

}  // namespace

void useChineseFileColumns(QFileDialog& dialog)
{
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
}

QString chooseSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                           const QString& proposed)
{
    QFileDialog dialog(parent, title);
    // Qt's own dialog (never the desktop's), so that its texts are the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    useChineseFileColumns(dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    // The folder of the path proposed (the one chosen last), otherwise the user's documents
    // folder or home: never the folder the program happens to run in.
    if (!proposed.isEmpty()) {
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(proposed);
    } else {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
        dialog.setDirectory(folder);
    }

    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
