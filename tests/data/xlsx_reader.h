#pragma once
// Reads an .xlsx file back for the tests, as a spreadsheet would see it: the zip entries
// (inflated with zlib), each sheet's name, raw XML and cells. Only what libxlsxwriter writes is
// understood: inline strings and numbers.

#include <map>
#include <ostream>
#include <string>
#include <vector>

struct XlsxCell {
    std::string text;  // UTF-8, XML entities and _xHHHH_ escapes decoded; a number as written
    bool number = false;
    bool styled = false;  // carries a cell format (the bold title row)
    bool operator==(const XlsxCell& o) const { return text == o.text && number == o.number; }
    friend std::ostream& operator<<(std::ostream& os, const XlsxCell& c)
    {
        return os << (c.number ? "number " : "text ") << c.text;
    }
};

struct XlsxSheet {
    std::string name;
    std::string xml;
    // rows[r][c]; missing cells are empty texts.
    std::vector<std::vector<XlsxCell>> rows;
};

struct XlsxFile {
    std::map<std::string, std::string> entries;  // zip entry name -> bytes
    std::vector<XlsxSheet> sheets;
};

// False (and why in error) when the file is no zip or lacks the parts of a workbook.
bool readXlsx(const std::string& path, XlsxFile& file, std::string& error);
