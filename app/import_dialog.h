#pragma once
// The dialog of 导入网页: several files, or a folder, to import.

#include <QStringList>

class QWidget;

// Modal dialog of Qt's own in which the user chooses files (several at once) or a folder (chosen
// and confirmed with 导入 rather than opened); it opens in folder, else the user's documents
// folder. The chosen paths in the order chosen, empty when cancelled.
QStringList chooseImportPaths(QWidget* parent, const QString& folder);
