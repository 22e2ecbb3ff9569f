#pragma once
// The names data files are saved under (保存's name box, the command line's -o).
//
// A name must be one that every common system takes as a file name, so that a data file can be
// copied to a Windows machine or a USB stick as it is: none of \ / : * ? " < > | and no control
// characters, no reserved device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or
// without an extension, in any case), no dot or blank at the end, and no dot at the start (the
// file would be hidden from the data file list).

#include <string>
#include <string_view>

#include "text/text.h"

// Why name (UTF-8, without a folder) may not be used as a data file's name, in words (GBK); an
// empty text when it may.
Text refusedSaveNameReason(std::string_view name);

// The file name a typed name is saved under: the name with ".txt" after it, unless it ends in
// ".txt" already (in any case).
std::string dataFileName(const std::string& name);
