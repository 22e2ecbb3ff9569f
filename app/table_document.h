#pragma once
// TableDocument: the job table as a document. It holds the table, the data file the table came
// from and whether the table changed since it was last loaded, saved or cleared.
//
// Before the table is dropped (closing, clearing, loading another file) while it has unsaved
// changes, the document asks its front end through UnsavedChangesQuestion: save first, do not
// save, or cancel. It knows no widgets; the window answers the question and does the saving.

#include <string>

#include "data/job_table.h"

enum class UnsavedAnswer { save, discard, cancel };

// What a document asks of the front end before its table is dropped.
class UnsavedChangesQuestion {
public:
    virtual ~UnsavedChangesQuestion() = default;
    // "Save first?": save, discard or cancel.
    virtual UnsavedAnswer askAboutUnsavedChanges() = 0;
    // Saves the table under a name the user chooses; true when the file was written.
    virtual bool saveDocument() = 0;
};

class TableDocument {
public:
    explicit TableDocument(UnsavedChangesQuestion& question) : question_(question) {}
    TableDocument(const TableDocument&) = delete;
    TableDocument& operator=(const TableDocument&) = delete;

    JobTable& table() { return table_; }
    const JobTable& table() const { return table_; }

    // True when the table changed since it was last loaded, saved or cleared.
    bool unsaved() const { return unsaved_; }
    // The data file the table matches or came from (its name inside the data folder, its own
    // bytes); "" for a new table.
    const std::string& source() const { return source_; }

    // The table changed. True when it had no unsaved changes before.
    bool markChanged();
    // The table now matches that data file ("" for a new, empty table): nothing is unsaved.
    void markIsFile(const std::string& source);

    // Asks whether the unsaved changes may go, when there are any. True to go on: nothing was
    // unsaved, the user chose not to save, or chose to save and the save succeeded.
    bool mayDrop();
    // The question alone, for flows that act on the answer later (closing during a job).
    UnsavedAnswer ask() { return question_.askAboutUnsavedChanges(); }

private:
    UnsavedChangesQuestion& question_;
    JobTable table_;
    bool unsaved_ = false;
    std::string source_;
};
