#pragma once
// The 关于 box: the program's version and the libraries it is built on, with their licences.

#include <QString>

class QWidget;

// The box's text (plain, one library a line).
QString aboutText();

// Shows the box, modal to parent.
void showAbout(QWidget* parent);
