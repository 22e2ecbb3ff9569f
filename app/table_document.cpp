/*
 * Tracks the table's unsaved mark and its source, and asks the front end before unsaved changes
 * are dropped.
 */
#include "app/table_document.h"

bool TableDocument::markChanged()
{
    // Only the first change after a load, save or clear returns true.
    if (unsaved_) return false;
    unsaved_ = true;
    return true;
}

void TableDocument::markIsFile(const std::string& source)
{
    unsaved_ = false;
    source_ = source;
}

bool TableDocument::mayDrop()
{
    if (!unsaved_) return true;
    switch (question_.askAboutUnsavedChanges()) {
    case UnsavedAnswer::save:
        return question_.saveDocument();
    case UnsavedAnswer::discard:
        return true;
    case UnsavedAnswer::cancel:
        break;
    }
    return false;
}
