/*
 * Converts file-system paths between UTF-8 byte strings and QStrings, both ways.
 */
#include "app/path_qstring.h"

QString pathToQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string qstringToPath(const QString& s)
{
    // toStdString gives UTF-8 bytes, the encoding pathToQString reads.
    return s.toStdString();
}
