#pragma once
// The edge between file-system paths (UTF-8 bytes, as the system takes them) and QStrings.

#include <string>

#include <QString>

QString pathToQString(const std::string& utf8);
std::string qstringToPath(const QString& s);
