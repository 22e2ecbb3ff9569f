#include "data/file_io.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// Replaces path's content through a FileSink, the pieces written one by one; 0 or the errno
// value of the failure.
int writeThroughSink(const std::string& path, const std::vector<std::string>& pieces)
{
    JobPacer noWindow;
    FileSink sink(noWindow);
    if (!sink.open(path)) return sink.error();
    for (Bytes piece : pieces) {
        if (!sink.write(piece)) return sink.error();
        EXPECT_TRUE(piece.empty());
    }
    return sink.commit() ? 0 : sink.error();
}

int writeThroughSink(const std::string& path, const std::string& bytes)
{
    return writeThroughSink(path, std::vector<std::string>{bytes});
}

// All bytes of path through a FileSource; error gets its errno value (0 when it read to the end).
std::string readThroughSource(const std::string& path, int* error = nullptr)
{
    JobPacer noWindow;
    FileSource source(noWindow);
    std::string bytes;
    if (source.open(path)) {
        std::string_view piece;
        while (source.read(piece)) {
            EXPECT_FALSE(piece.empty());
            bytes.append(piece.data(), piece.size());
        }
    }
    if (error) *error = source.error();
    return bytes;
}

TEST(FileIo, WriteThenReadGivesAllBytes)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/f.bin";
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_EQ(writeThroughSink(path, bytes), 0);
    int error = -1;
    EXPECT_EQ(readThroughSource(path, &error), bytes);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(writeThroughSink(path, std::vector<std::string>{}), 0);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readThroughSource(path, &error), "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f.bin"}));
}

TEST(FileIo, PiecesOfAnySizeAreWrittenAndReadInOrder)
{
    // Small pieces and large ones, so that the background writes and reads take turns many
    // times.
    ScratchDir dir;
    const std::string path = dir.path() + "/pieces.txt";
    std::vector<std::string> pieces;
    std::string all;
    for (int i = 0; i < 40; ++i) {
        const std::size_t size = i % 3 == 0 ? (std::size_t{1} << 20) * (i % 7) + 13 : static_cast<std::size_t>(i);
        pieces.push_back(std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i) + ";");
        all += pieces.back();
    }
    ASSERT_GT(all.size(), 16u << 20);
    ASSERT_EQ(writeThroughSink(path, pieces), 0);
    EXPECT_EQ(readFile(path), all);
    EXPECT_EQ(readThroughSource(path), all);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"pieces.txt"}));
}

TEST(FileIo, ReadOfWhatIsNoReadableFileGivesNothingAndItsReason)
{
    ScratchDir dir;
    mkdir((dir.path() + "/sub").c_str(), 0755);
    mkfifo((dir.path() + "/fifo").c_str(), 0644);  // must not block
    writeFile(dir.path() + "/f", "bytes");
    const std::pair<std::string, int> cases[] = {
        {std::string(), EINVAL},
        {dir.path() + "/missing", ENOENT},
        {dir.path() + "/sub", EISDIR},
        {dir.path() + "/fifo", ENXIO},
        {dir.path() + "/f" + std::string(1, '\0') + "x", EINVAL},
    };
    for (const auto& [path, expected] : cases) {
        int error = 0;
        EXPECT_EQ(readThroughSource(path, &error), "") << path;
        EXPECT_EQ(error, expected) << path;
    }
}

TEST(FileIo, WriteRefusesWhatItCannotDoWithItsReasonAndLeavesNoTrace)
{
    ScratchDir dir;
    mkdir((dir.path() + "/sub").c_str(), 0755);
    mkfifo((dir.path() + "/fifo").c_str(), 0644);
    writeFile(dir.path() + "/plain", "keep");
    const std::pair<std::string, int> cases[] = {
        {"", EINVAL},                                                // empty path
        {dir.path() + "/missing/f.txt", ENOENT},                     // directories are never created
        {dir.path() + "/plain/f.txt", ENOTDIR},                      // a file where a directory should be
        {dir.path() + "/sub", EISDIR},                               // a directory is not replaced
        {dir.path() + "/sub/", EISDIR},                              // no file name
        {dir.path() + "/fifo", ENXIO},                               // nor a FIFO
        {dir.path() + "/" + std::string(256, 'n'), ENAMETOOLONG},    // name too long
        {dir.path() + "/sub" + std::string(1, '\0') + "x", EINVAL},  // a zero byte would cut the path
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(writeThroughSink(path, "data"), expected) << path;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "plain", "sub"}));
    EXPECT_TRUE(dir.entries("sub").empty());
    EXPECT_EQ(readFile(dir.path() + "/plain"), "keep");
}

TEST(FileIo, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/old.txt";
    writeFile(path, "old content");
    // Files may not grow beyond 4 KiB for a moment: the write of 6 MiB fails half-way.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = writeThroughSink(path, std::vector<std::string>(3, std::string(2 << 20, 'x')));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old.txt"}));
}

TEST(FileIo, SinkLeftWithoutCommitKeepsTheOldFileAndLeavesNoTemporary)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/old.txt";
    writeFile(path, "old content");
    {
        JobPacer noWindow;
        FileSink sink(noWindow);
        ASSERT_TRUE(sink.open(path));
        Bytes piece(5 << 20, 'x');
        ASSERT_TRUE(sink.write(piece));
        EXPECT_EQ(dir.entries().size(), 2u);  // the temporary file beside the target
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old.txt"}));
}

TEST(FileIo, WaitingForTheDiskLetsTheWindowAnswer)
{
    // A sink and a source that wait through a pacer with a host: the bytes are the same.
    ScratchDir dir;
    FakeHost host;
    JobPacer pacer(host);
    const std::string path = dir.path() + "/paced.bin";
    const std::string bytes(9 << 20, 'p');
    {
        FileSink sink(pacer);
        ASSERT_TRUE(sink.open(path));
        Bytes piece = bytes;
        ASSERT_TRUE(sink.write(piece));
        ASSERT_TRUE(sink.commit());
    }
    FileSource source(pacer);
    ASSERT_TRUE(source.open(path));
    std::string read;
    std::string_view piece;
    while (source.read(piece)) read.append(piece.data(), piece.size());
    EXPECT_EQ(read, bytes);
    for (const auto& [done, total] : host.progress) {
        EXPECT_LE(done, total);
        EXPECT_GT(total, 0);
    }
}

TEST(FileIo, NewFilesGetTheUsualModeAndOldFilesKeepTheirs)
{
    ScratchDir dir;
    const mode_t oldMask = umask(027);
    const std::string fresh = dir.path() + "/new.txt";
    ASSERT_EQ(writeThroughSink(fresh, "x"), 0);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Writing never changes the process's umask.
    EXPECT_EQ(umask(oldMask), 027u);

    const std::string kept = dir.path() + "/kept.txt";
    writeFile(kept, "y");
    chmod(kept.c_str(), 0604);
    ASSERT_EQ(writeThroughSink(kept, "z"), 0);
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(FileIo, FileThatMayNotBeWrittenIsKept)
{
    // Someone else's read-only file in a folder anyone may write to: the write fails as opening
    // the file would, rather than renaming a new file over it. Run as an ordinary user (root may
    // write anything).
    ScratchDir dir;
    const std::string path = dir.path() + "/locked.txt";
    writeFile(path, "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    EXPECT_EQ(exitStatusAsOrdinaryUser([&path] { return writeThroughSink(path, "replaced"); }), EACCES);
    EXPECT_EQ(readFile(path), "keep");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"locked.txt"}));
}

TEST(FileIo, WriteThroughASymbolicLinkReplacesItsTarget)
{
    ScratchDir dir;
    writeFile(dir.path() + "/target.txt", "old");
    ASSERT_EQ(symlink("target.txt", (dir.path() + "/link.txt").c_str()), 0);
    ASSERT_EQ(writeThroughSink(dir.path() + "/link.txt", "new"), 0);
    EXPECT_EQ(readFile(dir.path() + "/target.txt"), "new");
    struct stat st;
    ASSERT_EQ(lstat((dir.path() + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(FileIo, RelativePathsWriteIntoTheCurrentDirectory)
{
    ScratchDir dir;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const int error = writeThroughSink("rel.txt", "r");
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readFile(dir.path() + "/rel.txt"), "r");
}

TEST(FileIo, ReasonsAreSaidInWords)
{
    const std::pair<int, const char*> cases[] = {
        {EACCES, "没有写入权限"},     {EPERM, "没有写入权限"},         {EROFS, "磁盘或文件夹是只读的"},
        {ENOSPC, "磁盘空间不足"},     {EDQUOT, "磁盘空间不足"},        {EFBIG, "文件超过了允许的大小"},
        {ENAMETOOLONG, "文件名太长"}, {ENOENT, "文件夹不存在"},        {ENOTDIR, "路径中有一部分不是文件夹"},
        {EISDIR, "已有同名的文件夹"}, {ENXIO, "目标不是普通文件"},     {EINVAL, "文件名无效"},
        {EIO, "读写磁盘时出错"},      {ELOOP, "路径中的符号链接太多"}, {EMFILE, "打开的文件太多"},
        {ENOMEM, "内存不足"},         {EPROTO, "系统错误，错误号 71"},
    };
    for (const auto& [error, words] : cases) EXPECT_EQ(text::toUtf8(fileErrorText(error)), words) << error;
}

TEST(FileIo, LeftoverTemporaryFilesAreRemovedAndNothingElse)
{
    ScratchDir dir;
    const std::string d = dir.path();
    // A save killed half-way: its temporary file stays behind.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JobPacer noWindow;
        FileSink sink(noWindow);
        Bytes piece(6 << 20, 'k');
        const bool written = sink.open(d + "/killed.txt") && sink.write(piece);
        std::_Exit(written ? 0 : 1);  // no destructor runs, as after kill -9
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(dir.entries().size(), 1u);
    const std::string leftover = dir.entries().front();

    const std::vector<std::string> kept = {
        "abc.txt",
        ".hidden",
        ".abc.txt.jobcollector-tmp-0123",               // too few digits
        ".abc.txt.jobcollector-tmp-0123456789ABCDEF",   // not our digits
        ".abc.txt.jobcollector-tmp-0123456789abcdef0",  // one too many
        "abc.txt.jobcollector-tmp-0123456789abcdef",    // not hidden
        ".abc.txt.jobcollector-tmp-0123456789abcdef.txt",
    };
    for (const std::string& name : kept) writeFile(d + "/" + name, "user's");
    writeFile(d + "/.x.jobcollector-tmp-fedcba9876543210", "also left over");
    mkdir((d + "/.dir.jobcollector-tmp-0123456789abcdef").c_str(), 0755);
    ASSERT_EQ(symlink("abc.txt", (d + "/.link.jobcollector-tmp-0123456789abcdef").c_str()), 0);
    // A save still running (here, in this process) keeps its temporary file.
    JobPacer noWindow;
    FileSink running(noWindow);
    ASSERT_TRUE(running.open(d + "/running.txt"));

    removeLeftoverTemporaryFiles(d);

    std::vector<std::string> left = dir.entries();
    EXPECT_EQ(std::count(left.begin(), left.end(), leftover), 0) << leftover;
    EXPECT_EQ(std::count(left.begin(), left.end(), ".x.jobcollector-tmp-fedcba9876543210"), 0);
    for (const std::string& name : kept) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
    EXPECT_EQ(std::count(left.begin(), left.end(), ".dir.jobcollector-tmp-0123456789abcdef"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".link.jobcollector-tmp-0123456789abcdef"), 1);
    EXPECT_EQ(left.size(), kept.size() + 3);  // the folder, the link and the running save's file
    ASSERT_TRUE(running.commit());
    EXPECT_EQ(readFile(d + "/running.txt"), "");
}

}  // namespace

namespace {

// Starts replacing path in a child process that is then killed, as by kill -9: its temporary
// file stays behind. The name of that file.
std::string killedWhileWriting(const ScratchDir& dir, const std::string& name)
{
    const std::vector<std::string> before = dir.entries();
    const pid_t child = fork();
    if (child == 0) {
        JobPacer noWindow;
        FileSink sink(noWindow);
        Bytes piece(1 << 20, 'k');
        const bool written = sink.open(dir.path() + "/" + name) && sink.write(piece);
        std::_Exit(written ? 0 : 1);  // no destructor runs, as after kill -9
    }
    if (child < 0) return {};
    int status = 0;
    waitpid(child, &status, 0);
    (void)status;
    for (const std::string& entry : dir.entries()) {
        if (std::find(before.begin(), before.end(), entry) == before.end()) return entry;
    }
    return {};
}

}  // namespace

TEST(FileIo, AWriteFirstRemovesWhatCutShortWritesOfItsTargetLeft)
{
    ScratchDir dir;
    const std::string d = dir.path();
    // A write of the same target still running (here, in this process) keeps its file.
    JobPacer noWindow;
    FileSink running(noWindow);
    ASSERT_TRUE(running.open(d + "/jobs.csv"));
    ASSERT_EQ(dir.entries().size(), 1u);
    const std::string runningFile = dir.entries().front();
    const std::string leftover = killedWhileWriting(dir, "jobs.csv");
    ASSERT_FALSE(leftover.empty());
    const std::string otherTarget = killedWhileWriting(dir, "other.csv");
    ASSERT_FALSE(otherTarget.empty());

    ASSERT_EQ(writeThroughSink(d + "/jobs.csv", "new"), 0);

    // Another target's leftover waits for a write of that target (or start-up).
    std::vector<std::string> expected = {"jobs.csv", otherTarget, runningFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(readFile(d + "/jobs.csv"), "new");
    ASSERT_TRUE(running.commit());
}
