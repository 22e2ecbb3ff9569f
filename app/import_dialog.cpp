/*
 * Shows Qt's own open dialog for importing pages and returns the chosen paths. ImportFileDialog
 * changes how 导入 is accepted, so a selected folder comes back as a path instead of being entered.
 * chooseImportPaths sets the filters, the Chinese labels and a starting folder, falling back to
 * documents and then home.
 */
#include "app/import_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/file_dialog_box.h"

namespace {

// A file dialog whose 导入 also takes a folder: Qt's would open the folder instead.
class ImportFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        bool folder = false;
        for (const QString& path : chosen) {
            const QFileInfo info(path);
            // If any chosen path does not exist, the whole choice goes to QFileDialog::accept.
            if (!info.exists()) {
                QFileDialog::accept();  // Qt's own answer to a name that is not there
                return;
            }
            folder = folder || info.isDir();
        }
        // Calling QDialog::accept skips QFileDialog's own accept, which would step into the
        // folder; the dialog closes as Accepted and selectedFiles keeps the folder.
        if (folder && !chosen.isEmpty()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QStringList chooseImportPaths(QWidget* parent, const QString& folder)
{
    ImportFileDialog dialog(parent, QString::fromUtf8("导入网页（可多选文件，或选中文件夹后点“导入”）"));
    // Needed because accept, the labels and the columns are set on Qt's own widget dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    useChineseFileColumns(dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QString::fromUtf8("网页与搜索结果 (*.html *.htm *.json *.har)"),
                           QString::fromUtf8("所有文件 (*)")});
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("导入"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("取消"));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("文件或文件夹："));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("文件类型："));
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("查找范围："));
    QString start = folder;
    // A start that is empty or not a directory falls back to documents, then to home.
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    }
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}
