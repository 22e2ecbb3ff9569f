#pragma once
// The save dialog the jobs ask for through Host::chooseSaveFile.

#include <QString>

class QFileDialog;
class QWidget;

// Modal save dialog with one name filter ("csv文件 (*.csv)"); it asks before replacing a file.
// defaultSuffix (with or without its dot) is added to a name typed without one; proposed is the
// path shown at first, in its folder; without one the dialog opens in the user's documents folder
// (or home). The chosen path, or a null string when cancelled.
QString chooseSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix,
                           const QString& proposed);

// Gives a dialog of Qt's own (DontUseNativeDialog) size, type and date columns in Chinese.
void useChineseFileColumns(QFileDialog& dialog);
