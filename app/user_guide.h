#pragma once
// 使用说明: a short guide inside the program, from the crawl to the report, what each cleaning
// rule does and where the files go.

#include <QString>

class QWidget;

// The guide as HTML; dataDirectory is where the data files of this run go.
QString userGuideHtml(const QString& dataDirectory);

// Shows the guide in a window of its own (closed by Esc), owned by parent.
void showUserGuide(QWidget* parent, const QString& dataDirectory);
