#include "app/file_dialog_box.h"

#include <QFileDialog>

QString chooseSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                           const QString& defaultSuffix, const QString& proposed)
{
    QFileDialog dialog(parent, title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);

    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
