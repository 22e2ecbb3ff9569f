#pragma once
// Byte sinks and sources in memory, for running the file formats' one writer and one reader
// without files: the bytes a table is saved or exported as, and a table read from given bytes in
// pieces of a chosen size. Either can be told to fail part-way, as a full disk or a failing read
// would. Header-only (the fuzz targets use it too).

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "data/csv_export.h"
#include "data/data_file.h"
#include "data/file_io.h"
#include "data/job_table.h"

class MemorySink : public ByteSink {
public:
    MemorySink() = default;
    // Takes at most capacity bytes; a write beyond fails with failure.
    MemorySink(std::size_t capacity, int failure) : capacity_(capacity), failure_(failure) {}

    bool write(Bytes& piece) override
    {
        if (error_ != 0) return false;
        if (piece.size() > capacity_ - bytes.size()) {
            error_ = failure_;
            return false;
        }
        bytes += piece;
        piece.clear();
        ++writes;
        return true;
    }
    int error() const override { return error_; }

    Bytes bytes;
    int writes = 0;

private:
    std::size_t capacity_ = std::string::npos;
    int failure_ = 0;
    int error_ = 0;
};

class MemorySource : public ByteSource {
public:
    // Hands out bytes in pieces of pieceBytes (the last one shorter).
    explicit MemorySource(Bytes bytes, std::size_t pieceBytes = 1 << 20) : bytes_(std::move(bytes)), piece_(pieceBytes)
    {
    }
    // The same, failing with failure after the first pieces pieces.
    MemorySource(Bytes bytes, std::size_t pieceBytes, int pieces, int failure)
        : bytes_(std::move(bytes)), piece_(pieceBytes), failAfter_(pieces), failure_(failure)
    {
    }

    bool read(std::string_view& piece) override
    {
        if (error_ != 0 || at_ >= bytes_.size()) return false;
        if (handedOut == failAfter_) {
            error_ = failure_;
            return false;
        }
        piece = std::string_view(bytes_).substr(at_, piece_);
        at_ += piece.size();
        ++handedOut;
        return true;
    }
    int error() const override { return error_; }

    int handedOut = 0;

private:
    Bytes bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
    int failAfter_ = -1;
    int failure_ = 0;
    int error_ = 0;
};

// The data-file bytes of a table, as saving writes them.
inline Bytes dataFileBytes(const JobTable& table)
{
    MemorySink sink;
    serializeJobTable(table, sink);
    return sink.bytes;
}

// The CSV bytes of a table, as the export writes them.
inline Bytes csvBytes(const JobTable& table)
{
    MemorySink sink;
    buildCsvText(table, sink);
    return sink.bytes;
}

// Reads a data-file text into the table, handed to the reader in pieces of pieceBytes.
inline void fillFromBytes(JobTable& table, const Bytes& bytes, std::size_t pieceBytes = 1 << 20)
{
    MemorySource source(bytes, pieceBytes);
    fillJobTable(table, source);
}
