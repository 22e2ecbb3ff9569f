#pragma once
// Where the file formats put their bytes and where they take them from.
//
// A format (the data file, the CSV export) writes to a ByteSink and reads from a ByteSource and
// knows nothing else of files. The jobs write files through FileSink and read them through
// FileSource: both do their system calls on a thread of their own, ahead of or behind the job,
// while the job's thread waits through a JobPacer, which keeps the window answering.
//
// Paths are UTF-8 file-system paths. A failed file operation keeps its reason as an errno
// value; fileErrorText says it in words.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "host/job_pacer.h"
#include "host/result.h"
#include "text/text.h"

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes the next bytes and leaves piece empty (the sink may swap its storage for a buffer of
    // its own, so that large pieces are never copied). False once the sink has failed; it takes
    // nothing more then.
    virtual bool write(Bytes& piece) = 0;
    // The errno value of the first failure; 0 when nothing failed.
    virtual int error() const = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next bytes (never none), valid until the next call; false at the end or on failure.
    virtual bool read(std::string_view& piece) = 0;
    // The errno value of a failure; 0 when nothing failed (false from read was the end).
    virtual int error() const = 0;
};

// Replaces a file's content without ever leaving it half-written: the bytes go to a hidden
// temporary file in the target's directory, which commit() syncs and renames over the target.
// Written through a symbolic link, the file it names is replaced. A new file gets the mode
// 0666 less the umask, a replaced one keeps its mode. Nothing is ever created but that one
// file: no directories.
//
// Each piece is written on a background thread while the job fills the next one; the job waits
// (pacer) only when the disk is behind.
class FileSink : public ByteSink {
public:
    // pacer: keeps the window answering while the job waits (a JobPacer without a host: plain
    // waiting).
    explicit FileSink(JobPacer& pacer) : pacer_(pacer) {}
    // Without a successful commit, the temporary file is removed and the target stays as it was.
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Starts replacing path, after removing the temporary files that earlier writes of the same
    // target left behind when they were cut short. False when the path is empty or holds a zero
    // byte, its directory does not exist, the target is not a plain file or may not be written,
    // or the temporary file cannot be created.
    bool open(const std::string& path);
    bool write(Bytes& piece) override;
    // Makes the bytes durable and puts the file in the target's place.
    bool commit();
    // Waits until every piece given is in the temporary file, which stays where it is: for a
    // file the program keeps only while it runs (never committed, removed with the sink).
    bool finish() { return finishWriting(); }
    // Removes the temporary file now, on the disk thread while the job waits with its pacer (a
    // large file takes a while to free), unless it was committed. The sink holds nothing after.
    void remove();

    // For a writer that can only write to a path of its own choosing (a library that opens the
    // file by name): after open(), it writes the whole file at temporaryPath() instead of
    // calling write(); commit() then makes that file durable and puts it in the target's place.
    // The file at that path must still be the one open() made, or commit() fails with EIO.
    const std::string& temporaryPath() const { return temporary_; }
    int error() const override { return error_; }

private:
    bool fail(int error);
    bool finishWriting();

    JobPacer& pacer_;
    std::string target_;
    std::string directory_;
    std::string temporary_;
    int fd_ = -1;
    bool keepMode_ = false;
    mode_t keptMode_ = 0;
    Bytes writing_;
    std::future<int> written_;  // the errno value of the piece being written, 0 when it went well
    int error_ = 0;
    bool committed_ = false;
    BackgroundThread disk_;  // last: ends before what its work uses
};

// The bytes of a plain file, in pieces read ahead on a thread of their own. Each piece handed
// out moves the job's progress (bytes of the file).
class FileSource : public ByteSource {
public:
    explicit FileSource(JobPacer& pacer) : pacer_(pacer) {}
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False when the path cannot be opened for reading or is no plain file (a FIFO or a device
    // put where a file was expected never blocks the job).
    bool open(const std::string& path);
    bool read(std::string_view& piece) override;
    int error() const override { return error_; }
    // Closes the file on the disk thread while the window answers: the last descriptor of a
    // large file that was deleted meanwhile takes a while to close (its blocks are freed then).
    void close();

private:
    void readAhead();

    JobPacer& pacer_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t delivered_ = 0;
    std::unique_ptr<char[]> handedOut_;
    std::unique_ptr<char[]> reading_;
    std::future<std::int64_t> read_;  // bytes read into reading_, or minus the errno value
    int error_ = 0;
    bool ended_ = false;
    BackgroundThread disk_;  // last: ends before what its work uses
};

// Why a file operation failed, for a person: a short GBK text for an errno value.
Text fileErrorText(int error);
// A failed file operation as an Result: fileErrorText's words and the errno value (EIO for 0).
Result fileFailure(int error);

// Replaces the file at path (FileSink) with the bytes write gives the sink; write returns false
// when the sink failed. The file is in place only when the Result is ok.
template <typename Write>
Result replaceFile(const std::string& path, JobPacer& pacer, const Write& write)
{
    FileSink file(pacer);
    if (file.open(path) && write(static_cast<ByteSink&>(file)) && file.commit()) return Result();
    return fileFailure(file.error());
}

// Reads the file at path (FileSource) through read, which returns false when the source failed.
template <typename Read>
Result readWholeFile(const std::string& path, JobPacer& pacer, const Read& read)
{
    FileSource file(pacer);
    if (file.open(path) && read(static_cast<ByteSource&>(file))) return Result();
    return fileFailure(file.error());
}

// Removes the temporary files that writes cut short (the program killed while saving or
// exporting) left in directory: only names of FileSink's own pattern, and only files no running
// write holds. FileSink::open does the same for the leftovers of its own target.
void removeLeftoverTemporaryFiles(const std::string& directory);
