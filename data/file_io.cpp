#include "data/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "text/gbk_literal.h"

namespace {

// The temporary file beside the target: "." (hidden, so that no file list shows it), at most
// kTemporaryNameKeep bytes of the target's name, kTemporaryMark and kTemporaryDigits random
// hexadecimal digits. Start-up cleaning removes exactly such names.
constexpr std::size_t kTemporaryNameKeep = 64;
constexpr std::string_view kTemporaryMark = ".jobcollector-tmp-";
constexpr std::size_t kTemporaryDigits = 16;
constexpr int kTemporaryNameTries = 100;

// Files are read in pieces of this size, one on the background thread while the job takes the
// other. A piece read is turned into rows at once, between two turns of the window: a megabyte
// takes a few milliseconds.
constexpr std::size_t kReadPieceBytes = 1 << 20;

// Why a write failed when write() itself gave no reason.
constexpr int kShortWrite = EIO;
// The target exists but is neither a plain file nor a directory (a FIFO, a device).
constexpr int kNotPlainFile = ENXIO;

const GbkLiteral kNoPermission{"没有写入权限"};
const GbkLiteral kReadOnly{"磁盘或文件夹是只读的"};
const GbkLiteral kDiskFull{"磁盘空间不足"};
const GbkLiteral kTooLarge{"文件超过了允许的大小"};
const GbkLiteral kNameTooLong{"文件名太长"};
const GbkLiteral kFolderMissing{"文件夹不存在"};
const GbkLiteral kNotAFolder{"路径中有一部分不是文件夹"};
const GbkLiteral kIsAFolder{"已有同名的文件夹"};
const GbkLiteral kNotAFile{"目标不是普通文件"};
const GbkLiteral kInvalidName{"文件名无效"};
const GbkLiteral kDiskError{"读写磁盘时出错"};
const GbkLiteral kBusy{"文件正被占用"};
const GbkLiteral kTooManyLinks{"路径中的符号链接太多"};
const GbkLiteral kTooManyFiles{"打开的文件太多"};
const GbkLiteral kNoMemory{"内存不足"};
const GbkLiteral kOtherError{"系统错误，错误号 "};

// Writes all bytes; 0, or the errno value of the failure.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return kShortWrite;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads until the buffer is full or the file ends: the bytes read, or minus the errno value.
std::int64_t readFull(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -static_cast<std::int64_t>(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

// Cuts a UTF-8 name to at most n bytes without splitting a character.
std::string utf8Prefix(const std::string& s, std::size_t n)
{
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

std::string randomDigits()
{
    static thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    static const char kHex[] = "0123456789abcdef";
    std::uint64_t value = random();
    std::string digits(kTemporaryDigits, '0');
    for (char& d : digits) {
        d = kHex[value & 15];
        value >>= 4;
    }
    return digits;
}

bool holdsZeroByte(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

// The part of a temporary file's name that names its target: "." and the target's name, cut.
std::string temporaryStem(const std::string& targetName)
{
    return "." + utf8Prefix(targetName, kTemporaryNameKeep) + std::string(kTemporaryMark);
}

// Whether name is one of FileSink's temporary names; with a stem, one made for that target.
bool isTemporaryName(std::string_view name, std::string_view stem = {})
{
    if (name.size() < 1 + kTemporaryMark.size() + kTemporaryDigits || name.front() != '.') return false;
    if (!stem.empty() && (name.size() != stem.size() + kTemporaryDigits || name.substr(0, stem.size()) != stem))
        return false;
    const std::string_view tail = name.substr(name.size() - kTemporaryMark.size() - kTemporaryDigits);
    if (tail.substr(0, kTemporaryMark.size()) != kTemporaryMark) return false;
    for (const char c : tail.substr(kTemporaryMark.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Removes the temporary files in directory that no running write holds; with a stem, only
// those made for that target.
void removeUnheldTemporaryFiles(const std::string& directory, std::string_view stem)
{
    if (directory.empty() || holdsZeroByte(directory)) return;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, stem)) continue;
        const std::string path = directory + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A write in progress holds its file locked; only a file nobody holds is left over.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

void syncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---- FileSink ----

FileSink::~FileSink()
{
    if (written_.valid()) written_.wait();
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileSink::remove()
{
    if (written_.valid()) pacer_.wait(written_);
    const int fd = fd_;
    std::string temporary = committed_ ? std::string() : temporary_;
    fd_ = -1;
    temporary_.clear();
    std::future<void> removed = disk_.run([fd, temporary] {
        if (fd >= 0) ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
    });
    pacer_.wait(removed);
}

bool FileSink::fail(int error)
{
    if (error_ == 0) error_ = error != 0 ? error : kShortWrite;
    return false;
}

bool FileSink::open(const std::string& path)
{
    if (fd_ >= 0 || error_ != 0) return fail(EINVAL);
    // A zero byte would cut the path short and write somewhere else.
    if (path.empty() || holdsZeroByte(path)) return fail(EINVAL);

    // Write through a symbolic link to the file it names, as opening the link would.
    target_ = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target_ = resolved;
    }

    const std::size_t slash = target_.rfind('/');
    directory_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (name.empty()) return fail(EISDIR);

    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);          // never replace a directory
        if (!S_ISREG(st.st_mode)) return fail(kNotPlainFile);  // nor a device
        // A file that could not be opened for writing is not replaced either.
        if (::access(target_.c_str(), W_OK) != 0) return fail(errno);
        keepMode_ = true;
        keptMode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    // What an earlier write of this target left behind (the program killed while writing) goes
    // first: nothing else would ever remove it from a folder outside the data directory.
    const std::string nameStem = temporaryStem(name);
    removeUnheldTemporaryFiles(directory_, nameStem);

    // O_EXCL: a fresh file of our own, never one someone put there; the kernel applies the
    // umask to 0666 as for any new file.
    const std::string stem = (slash == std::string::npos ? std::string() : directory_ + "/") + nameStem;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string candidate = stem + randomDigits();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST || attempt + 1 == kTemporaryNameTries) return fail(errno);
            continue;
        }
        // Locked until the file is in the target's place, so that the clean-up of another write
        // or another running copy of the program never takes it for a leftover. A clean-up that
        // came between the file's making and its locking took it for one (it holds the lock, or
        // has removed the file already): another name is tried then.
        struct stat made;
        const bool taken = (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
                           (::fstat(fd, &made) == 0 && made.st_nlink == 0);
        if (!taken) {
            fd_ = fd;
            temporary_ = candidate;
        } else {
            ::close(fd);
            if (attempt + 1 == kTemporaryNameTries) return fail(EBUSY);
        }
    }
    return true;
}

bool FileSink::write(Bytes& piece)
{
    if (fd_ < 0 || error_ != 0) return fail(EBADF);
    if (!finishWriting()) return false;
    // The piece is written in the background; the buffer written before goes back to the caller.
    std::swap(piece, writing_);
    piece.clear();
    const int fd = fd_;
    const Bytes* bytes = &writing_;
    written_ = disk_.run([fd, bytes] {
        const int error = writeAll(fd, bytes->data(), bytes->size());
        // Start writing the pages out now, without waiting for them, so that the disk works while
        // the job makes the next pieces and the fsync of commit() has little left to do.
        if (error == 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return error;
    });
    return true;
}

// Waits until the piece being written is on its way to the disk.
bool FileSink::finishWriting()
{
    if (!written_.valid()) return true;
    const int error = pacer_.wait(written_);
    return error == 0 || fail(error);
}

bool FileSink::commit()
{
    if (fd_ < 0 || error_ != 0) return fail(EBADF);
    if (!finishWriting()) return false;
    const int fd = fd_;
    const bool keepMode = keepMode_;
    const mode_t mode = keptMode_;
    const std::string temporary = temporary_;
    const std::string target = target_;
    const std::string directory = directory_;
    // The file is renamed while still open (and locked), then closed.
    std::future<int> done = disk_.run([=] {
        // A writer that wrote by name must have written this very file.
        struct stat mine;
        struct stat named;
        if (::fstat(fd, &mine) != 0 || ::stat(temporary.c_str(), &named) != 0) return errno;
        if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) return EIO;
        if (keepMode && ::fchmod(fd, mode) != 0) return errno;
        if (::fsync(fd) != 0) return errno;
        if (::rename(temporary.c_str(), target.c_str()) != 0) return errno;
        syncDirectory(directory);
        return 0;
    });
    const int error = pacer_.wait(done);
    ::close(fd_);
    fd_ = -1;
    if (error != 0) return fail(error);
    committed_ = true;
    return true;
}

// ---- FileSource ----

FileSource::~FileSource()
{
    if (read_.valid()) read_.wait();
    if (fd_ >= 0) ::close(fd_);
}

void FileSource::close()
{
    if (read_.valid()) pacer_.wait(read_);
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    ended_ = true;
    std::future<int> closed = disk_.run([fd] { return ::close(fd); });
    pacer_.wait(closed);
}

bool FileSource::open(const std::string& path)
{
    if (fd_ >= 0 || path.empty() || holdsZeroByte(path)) {
        error_ = EINVAL;
        return false;
    }
    // Non-blocking, so that a FIFO or device put where a file was expected never hangs the job.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : kNotPlainFile;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    handedOut_.reset(new char[kReadPieceBytes]);
    reading_.reset(new char[kReadPieceBytes]);
    readAhead();
    return true;
}

void FileSource::readAhead()
{
    const int fd = fd_;
    char* buffer = reading_.get();
    read_ = disk_.run([fd, buffer] { return readFull(fd, buffer, kReadPieceBytes); });
}

bool FileSource::read(std::string_view& piece)
{
    if (fd_ < 0 || ended_) return false;
    const std::int64_t got = pacer_.wait(read_);
    if (got <= 0) {
        if (got < 0) error_ = static_cast<int>(-got);
        ended_ = true;
        return false;
    }
    // The piece just read is handed out; the one handed out before is free to read into.
    std::swap(handedOut_, reading_);
    if (static_cast<std::size_t>(got) == kReadPieceBytes) {
        readAhead();
    } else {
        ended_ = true;  // a short read is the end of the file
    }
    piece = std::string_view(handedOut_.get(), static_cast<std::size_t>(got));
    delivered_ += got;
    pacer_.step(delivered_, std::max(size_, delivered_));
    return true;
}

// ---- Reasons and leftovers ----

Result fileFailure(int error)
{
    if (error == 0) error = EIO;
    return Result::failure(fileErrorText(error), error);
}

Text fileErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return kNoPermission;
    case EROFS:
        return kReadOnly;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case EFBIG:
        return kTooLarge;
    case ENAMETOOLONG:
        return kNameTooLong;
    case ENOENT:
        return kFolderMissing;
    case ENOTDIR:
        return kNotAFolder;
    case EISDIR:
        return kIsAFolder;
    case kNotPlainFile:
        return kNotAFile;
    case EINVAL:
    case EILSEQ:
        return kInvalidName;
    case EIO:
        return kDiskError;
    case EBUSY:
    case ETXTBSY:
        return kBusy;
    case ELOOP:
        return kTooManyLinks;
    case EMFILE:
    case ENFILE:
        return kTooManyFiles;
    case ENOMEM:
        return kNoMemory;
    default:
        return kOtherError + std::to_string(error);
    }
}

void removeLeftoverTemporaryFiles(const std::string& directory)
{
    removeUnheldTemporaryFiles(directory, {});
}
