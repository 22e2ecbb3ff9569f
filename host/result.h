#pragma once
// Result: how an operation that may fail went, as a value. ok(), or the reason for a person
// (GBK) and, when a system call failed, its errno value. Failures cross the layers as Results,
// never as exceptions, and never as a bool beside an error out-parameter.
//
//     const Result written = writeDataFile(path, table, pacer);
//     if (!written) host.messageBox(kSaveFailed + written.reason());

#include <utility>

#include "text/text.h"

class Result {
public:
    // Success.
    Result() = default;
    static Result failure(Text reason, int error = 0) { return Result(std::move(reason), error); }

    bool ok() const { return failed_ == false; }
    explicit operator bool() const { return ok(); }
    // Why it failed (GBK); "" for success.
    const Text& reason() const { return reason_; }
    // The errno value of the system call that failed; 0 for success and for other failures.
    int error() const { return error_; }

private:
    Result(Text reason, int error) : failed_(true), reason_(std::move(reason)), error_(error) {}

    bool failed_ = false;
    Text reason_;
    int error_ = 0;
};
