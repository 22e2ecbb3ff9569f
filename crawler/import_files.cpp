/*
 * Reads saved result pages, JSON answers and HAR archives from files and folders, and appends
 * their postings to the job table. sourcesOf expands each folder into its importable files.
 * importFiles has two background threads read up to eight files ahead, while the calling thread
 * takes the results in source order and appends them. For each file, readFile loads the bytes, and
 * readBytes and readBody decide whether they are JSON, a UTF-8 page with an embedded search
 * object, or an HTML result page. Each body of a HAR archive goes through readBody again. Postings
 * whose page address is already known are skipped; every unreadable file logs a line, and one
 * summary line ends the import.
 */
#include "crawler/import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <future>
#include <unordered_set>

#include "crawler/crawl_control.h"
#include "crawler/posting_facts.h"
#include "crawler/result_page.h"
#include "crawler/search_json.h"
#include "data/file_io.h"
#include "host/job_pacer.h"
#include "http/charset_decoding.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kUnreadable{"无法读取："};
const GbkLiteral kReasonOpen{"（"};
const GbkLiteral kReasonClose{"）"};
const GbkLiteral kSummary{"导入：文件"};
const GbkLiteral kSummaryAdded{"个，新增"};
const GbkLiteral kSummaryDuplicates{"条，跳过"};
const GbkLiteral kSummaryUnreadable{"条重复，无法读取"};
const GbkLiteral kSummaryEnd{"个"};
const GbkLiteral kNotAPage{"不是该网站的结果页面或搜索结果"};
const GbkLiteral kEmptyFile{"文件为空"};
const GbkLiteral kNotAFile{"不是普通文件"};
const GbkLiteral kArchiveWithout{"HAR文件中没有该网站的结果页面或搜索结果"};
const GbkLiteral kFolderUnreadable{"无法读取文件夹"};

// importable compares against these after lower-casing the extension, so ".HTM" is accepted.
constexpr std::string_view kExtensions[] = {".html", ".htm", ".json", ".har"};
// Files read ahead of the one being appended, by this many threads.
constexpr std::size_t kFilesAhead = 8;
// readAhead hands files to these readers by next % kReaders, so consecutive files alternate
// between the two threads.
constexpr std::size_t kReaders = 2;
// How often the rows appended so far are shown.
constexpr auto kShowRowsEvery = std::chrono::milliseconds(250);

// What one file gave.
struct FileRead {
    std::vector<PostingCells> postings;
    Text problem;  // why nothing could be read; "" when the file was read
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view withoutUtf8Mark(std::string_view bytes)
{
    // The mark is removed only once, and only at the very start.
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
    return bytes;
}

// The first byte that is not white space, or 0.
char firstVisible(std::string_view bytes)
{
    for (const char c : withoutUtf8Mark(bytes))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
    return 0;
}

bool looksLikeJson(std::string_view bytes)
{
    const char c = firstVisible(bytes);
    // The first visible byte, after white space and any UTF-8 mark, decides: '{' or '[' means
    // JSON, and everything else, including an all-blank file, is read as a page.
    return c == '{' || c == '[';
}

// A page's bytes as GBK text: UTF-8 when they are valid UTF-8, else by the charset they declare.
Text pageText(const std::string& bytes)
{
    if (text::isUtf8(bytes)) return text::fromUtf8(withoutUtf8Mark(bytes));
    return decodeResponseText(bytes);
}

// The postings of one page or JSON text; false (with the reason) when it is neither.
bool readBody(const std::string& bytes, FileRead& read, bool& archive, std::vector<std::string>& bodies)
{
    if (looksLikeJson(bytes)) {
        // JSON is UTF-8; a file that is not (saved as GBK by some tool) is read as GBK.
        const std::string_view json = withoutUtf8Mark(bytes);
        JsonFileRead file = readJsonFile(json);
        // The file is converted from GBK and read again only when it failed as JSON and its bytes
        // are not valid UTF-8.
        if (file.status == JsonReadStatus::badJson && !text::isUtf8(json)) file = readJsonFile(text::toUtf8(json));
        // For an archive no postings are returned; the caller must read each entry body itself.
        if (file.archive) {
            archive = true;
            bodies = std::move(file.archiveBodies);
            return true;
        }
        if (file.status != JsonReadStatus::read) {
            read.problem = jsonReadStatusText(file.status);
            return false;
        }
        read.postings = std::move(file.postings.postings);
        return true;
    }
    // A UTF-8 page with the search-result object: the object is read as it stands, without
    // converting the page there and back.
    if (const std::optional<std::string_view> object = searchResultObject(bytes); object && text::isUtf8(bytes)) {
        JsonPostings json = readSiteJson(*object);
        if (json.status == JsonReadStatus::read) {
            read.postings = std::move(json.postings);
            return true;
        }
    }
    RegexMatcher matcher;
    ResultPageRead page = readResultPostings(matcher, RegexSubject(pageText(bytes)));
    // Only an unrecognised shape is a problem; a recognised page with no postings is read and adds
    // nothing.
    if (page.shape == ResultPageRead::Shape::unrecognised) {
        read.problem = kNotAPage;
        return false;
    }
    read.postings = std::move(page.postings);
    return true;
}

FileRead readBytes(const std::string& bytes)
{
    FileRead read;
    if (bytes.empty()) {
        read.problem = kEmptyFile;
        return read;
    }
    bool archive = false;
    std::vector<std::string> bodies;
    // A file that is not an archive returns here, with or without a problem, so only archives
    // reach the entry loop.
    if (!readBody(bytes, read, archive, bodies) || !archive) return read;
    // An archive: the entries the site's pages and answers are in; the rest (scripts, images)
    // are no concern of the import.
    bool any = false;
    for (const std::string& body : bodies) {
        FileRead entry;
        bool nested = false;
        std::vector<std::string> ignored;
        // Empty entries, nested archives and entries that fail are skipped, and their problems are
        // dropped.
        if (body.empty() || !readBody(body, entry, nested, ignored) || nested) continue;
        any = true;
        for (PostingCells& p : entry.postings) read.postings.push_back(std::move(p));
    }
    // any is true when at least one entry was read, even if that entry held no postings.
    if (!any) read.problem = kArchiveWithout;
    return read;
}

FileRead readFile(const std::string& path)
{
    FileRead read;
    // Opening without blocking keeps a FIFO or device path from hanging before the regular-file
    // check below rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.problem = fileErrorText(errno);
        return read;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        read.problem = kNotAFile;
        return read;
    }
    // The buffer is sized from fstat. It grows by 64 KiB when a growing file fills it, and is
    // trimmed to the bytes actually read when the file shrank.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.problem = fileErrorText(errno);
            ::close(fd);
            return read;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(have);
    return readBytes(bytes);
}

bool importable(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

Text fileName(const std::string& path)
{
    std::filesystem::path p(path);
    std::string name = p.filename().string();
    // A path ending in a separator has an empty file name, so "a/b/" is shown as "b".
    if (name.empty()) name = p.parent_path().filename().string();
    return text::fromUtf8(name);
}

// One file to read, or a reason known before reading it.
struct Source {
    std::string path;
    Text problem;
};

std::vector<Source> sourcesOf(const std::vector<std::string>& paths)
{
    std::vector<Source> sources;
    for (const std::string& path : paths) {
        std::error_code error;
        // Errors are kept in error_code: a missing path is not a directory, so it is added as a
        // file and readFile reports its errno text.
        if (std::filesystem::is_directory(path, error)) {
            // The iterator is opened only to test whether the folder can be read;
            // importableFilesOf opens the folder again to list it.
            std::filesystem::directory_iterator it(path, error);
            if (error) {
                sources.push_back({path, kFolderUnreadable + kReasonOpen + fileErrorText(error.value()) + kReasonClose});
                continue;
            }
            for (const std::string& file : importableFilesOf(path)) sources.push_back({file, Text()});
        } else {
            sources.push_back({path, Text()});
        }
    }
    return sources;
}

}  // namespace

std::vector<std::string> importableFilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    // Listing stops quietly at the first error, keeping the files found up to that point.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && importable(it->path())) files.push_back(it->path().string());
    }
    // Files are sorted by path, so a folder imports in name order.
    std::sort(files.begin(), files.end());
    return files;
}

ImportCounts importFiles(Host& host, JobTable& table, const std::vector<std::string>& paths)
{
    ImportCounts counts;
    host.crawlBegun(Text(), std::string());
    const std::vector<Source> sources = sourcesOf(paths);

    // Rows without an address never count as duplicates, and neither do postings without one.
    std::unordered_set<std::string> addresses;
    for (int r = 0; r < table.rowCount(); ++r) {
        const std::string_view address = table.cellView(r, JobColumn::pageUrl);
        if (!address.empty()) addresses.emplace(address);
    }

    JobPacer pacer(host);
    int read = 0;
    {
        // Two readers taking turns: reading a file costs more than appending its rows.
        BackgroundThread readers[kReaders];
        std::deque<std::future<FileRead>> ahead;
        std::size_t next = 0;
        // The deque holds one future per source in source order, so its front always belongs to
        // source i. A source whose problem is already known gets a ready future instead of a
        // thread.
        auto readAhead = [&] {
            while (next < sources.size() && ahead.size() < kFilesAhead) {
                const Source& source = sources[next++];
                if (!source.problem.empty()) {
                    std::promise<FileRead> known;
                    known.set_value(FileRead{{}, source.problem});
                    ahead.push_back(known.get_future());
                } else {
                    const std::string path = source.path;
                    // next has already been incremented here, so source 0 goes to readers[1] and
                    // source 1 to readers[0]. The path is copied so the thread does not refer to
                    // sources.
                    ahead.push_back(readers[next % kReaders].run([path] { return readFile(path); }));
                }
            }
        };
        // The rows of many files are told to the table's listener (the window's view) at once, a
        // few times a second, rather than file by file.
        std::optional<JobTable::Batch> batch;
        batch.emplace(table);
        JobPacer::Every showRows(kShowRowsEvery);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (showRows.due()) {
                // Resetting ends the current batch and emplace starts a new one, so rows are
                // handed over in groups every kShowRowsEvery.
                batch.reset();
                batch.emplace(table);
            }
            readAhead();
            pacer.step(static_cast<std::int64_t>(i), static_cast<std::int64_t>(sources.size()));
            // A stop is checked before each file is taken; files already read ahead are then
            // dropped without being counted.
            if (host.stopRequested()) break;
            FileRead file = pacer.wait(ahead.front());
            ahead.pop_front();
            ++counts.files;
            if (!file.problem.empty()) {
                ++counts.unreadable;
                host.appendLog(kUnreadable + fileName(sources[i].path) + kReasonOpen + file.problem + kReasonClose);
                continue;
            }
            ++read;
            std::vector<PostingCells> fresh;
            fresh.reserve(file.postings.size());
            for (PostingCells& posting : file.postings) {
                const std::string& address = posting[JobColumn::pageUrl];
                // insert both checks and records the address, so a second copy within the same
                // file is also counted as a duplicate.
                if (!address.empty() && !addresses.insert(address).second) {
                    ++counts.duplicates;
                    continue;
                }
                fresh.push_back(std::move(posting));
            }
            // A file whose postings were all duplicates still counts as read.
            if (fresh.empty()) continue;
            const int first = table.rowCount();
            appendPostings(table, fresh);
            counts.added += static_cast<int>(fresh.size());
            host.rowsCollected(first, static_cast<int>(fresh.size()));
        }
        // After a stop, files stays at the number of files actually taken.
        if (!host.stopRequested()) counts.files = static_cast<int>(sources.size());
    }
    // The final progress is reported only when every source was taken; with no sources at all this
    // reports 0 of 0.
    if (counts.files == static_cast<int>(sources.size())) host.reportProgress(counts.files, counts.files);
    host.appendLog(kSummary + text::toText(counts.files) + kSummaryAdded + text::toText(counts.added) +
                   kSummaryDuplicates + text::toText(counts.duplicates) + kSummaryUnreadable +
                   text::toText(counts.unreadable) + kSummaryEnd);
    // read counts the files taken without a problem, including files that added no rows.
    host.crawlEnded(read);
    // The stop notice is logged after the summary line, so it ends the log.
    logStopIfRequested(host);
    return counts;
}
