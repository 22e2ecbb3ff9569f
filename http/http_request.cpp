#include "http/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "http/charset_decoding.h"
#include "http/cookies.h"
#include "http/request_headers.h"
#include "http/request_url.h"
#include "http/response_headers.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

// How an exchange runs over libcurl:
// - the address is checked and made safe for a request line here (request_url.h), so libcurl
//   only ever sees absolute http/https addresses; redirects are held to the same schemes;
// - a proxy given for an http address is named for the http scheme only, as on Windows: the
//   redirects of such a request are followed here hop by hop, so an https hop goes direct;
// - the request carries exactly the header block buildRequestHeaders makes, plus Host,
//   Content-Length for a body and the Authorization lines of credentials: the lines libcurl
//   would add on its own (Accept, Expect, Content-Type, Proxy-Connection) are switched off;
// - the transfer runs on a multi handle polled in short slices, so the caller's pump keeps the
//   window painting and can abandon the request at once, and the engine itself watches the
//   time-out (from the last byte sent or received, not an average over the transfer) and the
//   deadline of the whole call;
// - a body is held once: room for an announced length is made at once, one past the size limit
//   ends the transfer, and the text is made from the body itself;
// - the multi and easy handles are kept for the thread's life, so a request finds the connection
//   the one before it left open to the same host. A request asking for what the one before asked
//   (proxy, time-out, verb, credentials, redirects, header block) sets only its address and body
//   on the easy handle; any other request resets the handle and sets every option afresh.
//   libcurl's cookie engine is never switched on, and libcurl leaves the signal handlers alone
//   (CURLOPT_NOSIGNAL: it writes to sockets with MSG_NOSIGNAL and resolves names in a thread).

namespace {

using Clock = std::chrono::steady_clock;

const int DefaultTimeoutSeconds = 30;
const int DeadlineTimeouts = 10;                                   // the whole call may take ten time-outs
const long long LongestDeadlineSeconds = 100LL * 365 * 24 * 3600;  // a clock cannot count further
const long MaxRedirects = 10;
const int PollSliceWithPumpMs = 15;
// While data keep arriving, the transfer loop lets the caller's pump run this often at most: a
// page arrives in many small reads, and each turn of the pump costs more than a read.
const auto PumpGap = std::chrono::milliseconds(4);
// Bytes libcurl reads from the connection at a time, as the curl tool reads them: a page comes in
// a few reads and callbacks instead of many.
const long ReceiveBufferBytes = 100 * 1024;
const int PollSliceMs = 100;
const char* const AllowedProtocols = "http,https";

// The causes HttpOutcome::reason gives (see http_request.h).
const GbkLiteral kReasonUnresolvedHost{"无法解析主机名 "};
const GbkLiteral kReasonUnresolvedProxy{"无法解析代理服务器 "};
const GbkLiteral kReasonRefused{"服务器拒绝连接"};
const GbkLiteral kReasonProxyRefused{"代理服务器拒绝连接"};
const GbkLiteral kReasonCannotConnect{"无法连接到服务器"};
const GbkLiteral kReasonCannotReachProxy{"无法连接到代理服务器"};
const GbkLiteral kReasonNoAnswerWithin{"秒内没有响应"};
const GbkLiteral kReasonDeadlineWithin{"秒内未能完成请求"};
const GbkLiteral kReasonCutShort{"连接中断，页面内容不完整"};
const GbkLiteral kReasonClosedWithoutAnswer{"服务器未作回应就断开了连接"};
const GbkLiteral kReasonSendCut{"发送请求时连接中断"};
const GbkLiteral kReasonTls{"安全连接（TLS）建立失败"};
const GbkLiteral kReasonCertificate{"证书无效："};
const GbkLiteral kReasonProxyFailed{"代理服务器拒绝了请求"};
const GbkLiteral kReasonTooLarge{"响应内容超过"};
const GbkLiteral kReasonLimit{"上限"};
const GbkLiteral kBytesUnit{"字节"};
const GbkLiteral kReasonHttpStatus{"HTTP状态 "};
const GbkLiteral kReasonTooManyRedirects{"重定向次数过多"};
const GbkLiteral kReasonBadRedirect{"重定向到无效或不支持的地址"};
const GbkLiteral kReasonWeirdReply{"服务器的回应无法识别"};
const GbkLiteral kReasonBadUrl{"地址无效，须为 http:// 或 https:// 开头的完整地址"};
const GbkLiteral kReasonLibraryUnusable{"网络库不可用"};
const GbkLiteral kReasonLibraryFailed{"网络库出错"};
const GbkLiteral kReasonOutOfMemory{"内存不足"};
const GbkLiteral kReasonStopped{"请求已停止"};

const char* const Verbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
const int VerbCount = static_cast<int>(sizeof Verbs / sizeof Verbs[0]);
const int GetMethod = 0;
const int PostMethod = 1;
const int HeadMethod = 2;

// Header lines libcurl would add by itself; a name with nothing after the colon tells it not to.
const char* const SuppressedLibraryHeaders[] = {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"};

const Text LineBreak = "\r\n";
const std::string StatusLineVersion = "HTTP/1.1";

// Set up libcurl once; false when it cannot carry http and https.
bool libraryUsable()
{
    static const bool usable = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        bool http = false;
        bool https = false;
        for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p) {
            http = http || std::string(*p) == "http";
            https = https || std::string(*p) == "https";
        }
        return http && https;
    }();
    return usable;
}

class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    bool append(const std::string& line)
    {
        curl_slist* grown = curl_slist_append(list_, line.c_str());
        if (!grown) return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }
    void swap(HeaderList& other) { std::swap(list_, other.list_); }

private:
    curl_slist* list_ = nullptr;
};

struct Exchange;

// What an easy handle was set up for, besides the address and the body: a request asking for
// the same finds every other option already in place.
struct HandleProfile {
    Text proxy;
    int timeoutSeconds = 0;
    int method = 0;
    bool body = false;
    Text userName;
    Text password;
    Text proxyUserName;
    Text proxyPassword;
    bool followsRedirects = false;
    bool verifyCertificates = false;
    std::string extraCertificates;

    bool operator==(const HandleProfile& o) const
    {
        return proxy == o.proxy && timeoutSeconds == o.timeoutSeconds && method == o.method && body == o.body &&
               userName == o.userName && password == o.password && proxyUserName == o.proxyUserName &&
               proxyPassword == o.proxyPassword && followsRedirects == o.followsRedirects &&
               verifyCertificates == o.verifyCertificates && extraCertificates == o.extraCertificates;
    }
};

// One multi handle (with its connection cache) and one easy handle per nesting level: a request
// started from inside another request's pump takes the next free pair. Each thread has its own
// pairs, as libcurl handles may not be used by two threads at once.
struct TransferSlot {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool busy = false;
    // The easy handle holds the options of profile (with the callbacks pointing at this slot);
    // false for a new handle, or when a request changed options along its way.
    bool setUp = false;
    HandleProfile profile;
    // The header lines the easy handle sends, and the block and Host line they were made from.
    HeaderList headerLines;
    Text headerBlock;
    std::string hostLine;
    // The exchange of the transfer running on the easy handle; the callbacks write into it.
    Exchange* exchange = nullptr;
    ~TransferSlot()
    {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

std::vector<std::unique_ptr<TransferSlot>>& transferSlots()
{
    static thread_local std::vector<std::unique_ptr<TransferSlot>> slots;
    return slots;
}

class SlotLease {
public:
    SlotLease()
    {
        auto& slots = transferSlots();
        for (auto& slot : slots) {
            if (!slot->busy) {
                slot_ = slot.get();
                break;
            }
        }
        if (!slot_) {
            slots.push_back(std::make_unique<TransferSlot>());
            slot_ = slots.back().get();
        }
        if (!slot_->multi) slot_->multi = curl_multi_init();
        if (!slot_->easy) {
            slot_->easy = curl_easy_init();
            slot_->setUp = false;
        }
        slot_->busy = true;
    }
    ~SlotLease()
    {
        if (broken_) {
            curl_easy_cleanup(slot_->easy);
            curl_multi_cleanup(slot_->multi);
            slot_->easy = nullptr;
            slot_->multi = nullptr;
            slot_->setUp = false;
        }
        slot_->exchange = nullptr;
        slot_->busy = false;
    }
    // After libcurl failed to let the easy handle go: the next lease makes new handles.
    void discardWhenDone() { broken_ = true; }
    SlotLease(const SlotLease&) = delete;
    SlotLease& operator=(const SlotLease&) = delete;

    bool ready() const { return slot_->multi && slot_->easy; }
    CURLM* multi() const { return slot_->multi; }
    CURL* easy() const { return slot_->easy; }
    TransferSlot& slot() const { return *slot_; }

private:
    TransferSlot* slot_ = nullptr;
    bool broken_ = false;
};


// libcurl skips a custom header line with no colon, or nothing after its colon. Such a line is
// sent as written by joining it to a neighbouring line, which libcurl sends unchanged; when the
// block has no line of its own to join, the request's Host line carries it.
bool sendableOnItsOwn(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    return line.find_first_not_of(" \t", colon + 1) != std::string::npos;
}

bool fillHeaderList(const Text& block, const std::string& hostLine, HeaderList& list)
{
    std::vector<std::string> entries;
    std::string pending;  // lines waiting for a sendable line to travel with
    for (const Text& line : text::split(block, LineBreak)) {
        if (line.empty()) continue;
        if (sendableOnItsOwn(line)) {
            entries.push_back(pending.empty() ? line : pending + "\r\n" + line);
            pending.clear();
        } else if (!entries.empty()) {
            entries.back() += "\r\n" + line;
        } else {
            pending = pending.empty() ? line : pending + "\r\n" + line;
        }
    }
    if (!pending.empty()) entries.push_back(hostLine + "\r\n" + pending);
    for (const std::string& entry : entries) {
        if (!list.append(entry)) return false;
    }
    for (const char* line : SuppressedLibraryHeaders) {
        if (!list.append(line)) return false;
    }
    return true;
}

// The header block of a request. A crawl asks with the same headers time after time: the block
// made last on this thread is kept and given again for the same inputs.
const Text& requestHeaderBlock(const HttpRequestArgs& args, const Text& sentCookies)
{
    struct Made {
        bool valid = false;
        Text extraHeaders;
        int method = 0;
        Text cookies;
        bool complete = false;
        bool capitalise = false;
        Text block;
    };
    static thread_local Made last;
    if (!last.valid || last.method != args.method || last.complete != args.completeHeaders ||
        last.capitalise != args.capitaliseHeaderNames || last.extraHeaders != args.extraHeaders ||
        last.cookies != sentCookies) {
        last.valid = false;
        last.block = buildRequestHeaders(args.extraHeaders, args.method, sentCookies, args.completeHeaders,
                                         args.capitaliseHeaderNames);
        last.extraHeaders = args.extraHeaders;
        last.method = args.method;
        last.cookies = sentCookies;
        last.complete = args.completeHeaders;
        last.capitalise = args.capitaliseHeaderNames;
        last.valid = true;
    }
    return last.block;
}

// A response body as it arrives. With its length announced the body goes straight into room
// made for it; without, it is kept in blocks and joined once at the end. Either way the bytes
// are never copied as the body grows, so a transfer holds little more than the body, and at most
// twice the body while the blocks are joined.
class BodyBuffer {
public:
    size_t size() const { return size_; }
    void reserve(size_t length)
    {
        if (blocks_.empty()) whole_.reserve(length);
    }
    void append(const char* data, size_t length)
    {
        size_ += length;
        if (blocks_.empty() && whole_.capacity() - whole_.size() >= length) {
            whole_.append(data, length);
            return;
        }
        while (length > 0) {
            if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
                blocks_.emplace_back();
                blocks_.back().reserve(BlockBytes);
            }
            Bytes& block = blocks_.back();
            const size_t part = std::min(length, block.capacity() - block.size());
            block.append(data, part);
            data += part;
            length -= part;
        }
    }
    void clear()
    {
        whole_ = Bytes();
        blocks_.clear();
        size_ = 0;
    }
    // The body as one byte string; the buffer is empty afterwards. A long join lets the pump
    // process its pending messages now and then.
    Bytes take(MessagePump* pump)
    {
        if (!blocks_.empty()) {
            whole_.reserve(size_);
            for (size_t i = 0; i < blocks_.size(); ++i) {
                whole_ += blocks_[i];
                blocks_[i] = Bytes();
                if (pump && (i + 1) % BlocksPerPump == 0) pump->processPendingMessages();
            }
            blocks_.clear();
        }
        size_ = 0;
        return std::move(whole_);
    }

private:
    static constexpr size_t BlockBytes = 256 * 1024;
    static constexpr size_t BlocksPerPump = 16;
    Bytes whole_;
    std::vector<Bytes> blocks_;
    size_t size_ = 0;
};

// What the transfer collects: the header block and body of the latest response (a redirect or
// an interim response is replaced by the next one) and how far the current hop got.
struct Exchange {
    CURL* easy = nullptr;
    Bytes headers;
    BodyBuffer body;
    Bytes tunnelHeaders;          // a proxy's answer to the CONNECT request of a secure address
    bool connected = false;       // a request went out on this transfer
    bool requestStarted = false;  // the current hop is sending or its header block is not over
    bool awaitingStatus = false;  // the next header line is a status line
    int finalBlocks = 0;          // complete header blocks of non-interim responses
    bool bodyReserved = false;
    size_t maxBody = 0;
    bool tooLarge = false;           // the body grew past maxBody
    bool outOfMemory = false;        // the body could not be held
    // Bumped when a byte goes out or comes in after connecting; the transfer's loop notes the
    // time it sees a change (the callbacks run inside the loop's call to libcurl, so that time
    // is theirs to within the call) and keeps the clock out of every callback.
    unsigned activity = 0;
    curl_off_t uploaded = 0;
};

// The callbacks are handed the slot, which names the exchange of the running transfer.
Exchange* exchangeOf(void* slot)
{
    return static_cast<TransferSlot*>(slot)->exchange;
}

int onPrerequest(void* data, char*, char*, int, int)
{
    Exchange* exchange = exchangeOf(data);
    exchange->connected = true;
    exchange->requestStarted = true;
    exchange->awaitingStatus = true;
    ++exchange->activity;
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedNow)
{
    Exchange* exchange = exchangeOf(data);
    if (uploadedNow != exchange->uploaded) {
        exchange->uploaded = uploadedNow;
        ++exchange->activity;
    }
    return 0;
}

// Header bytes reach the caller as GBK text: a sequence that is not GBK becomes "?", as a code
// page conversion would make it, so a stray lead byte cannot swallow the line break after it.
std::string asGbkLine(const std::string& line)
{
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) return text::fromUtf16(text::toUtf16(line));
    }
    return line;
}

// Callers read the status text after a nine-byte "HTTP/1.x " prefix.
std::string withNineByteVersion(const std::string& statusLine)
{
    const size_t space = statusLine.find(' ');
    const std::string version = statusLine.substr(0, space);
    if (version.size() == StatusLineVersion.size()) return statusLine;
    return StatusLineVersion + (space == std::string::npos ? std::string(" ") : statusLine.substr(space));
}

size_t readHeaderLine(const char* data, size_t length, Exchange* exchange)
{
    ++exchange->activity;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!exchange->connected) {
        // Before any request went out, only a proxy's answer to CONNECT comes.
        if (exchange->tunnelHeaders.empty()) line = withNineByteVersion(line);
        exchange->tunnelHeaders += asGbkLine(line);
        exchange->tunnelHeaders += LineBreak;
        return length;
    }
    if (exchange->awaitingStatus) {
        // A new response: what an earlier one (a redirect, "100 Continue") left goes.
        exchange->awaitingStatus = false;
        exchange->headers.clear();
        exchange->body.clear();
        exchange->bodyReserved = false;
        line = withNineByteVersion(line);
    } else if (!exchange->requestStarted) {
        // The trailer of a chunked body: not part of the response's header block.
        return length;
    } else if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 || code == 0) {
            ++exchange->finalBlocks;
            exchange->requestStarted = false;
        } else {
            exchange->awaitingStatus = true;
        }
    }
    exchange->headers += asGbkLine(line);
    exchange->headers += LineBreak;
    return length;
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* userData) noexcept
{
    try {
        return readHeaderLine(data, size * count, exchangeOf(userData));
    } catch (...) {
        exchangeOf(userData)->outOfMemory = true;
        return 0;
    }
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* userData) noexcept
{
    Exchange* exchange = exchangeOf(userData);
    const size_t length = size * count;
    ++exchange->activity;
    if (length > exchange->maxBody - exchange->body.size()) {
        exchange->tooLarge = true;
        return 0;
    }
    // No exception may cross libcurl: running out of memory ends the transfer.
    try {
        if (!exchange->bodyReserved) {
            // Room for the announced length at once, so the body is never copied as it grows;
            // an announced length past the limit ends the transfer before any of it is held.
            exchange->bodyReserved = true;
            curl_off_t expected = -1;
            curl_easy_getinfo(exchange->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
            if (expected > 0 && static_cast<unsigned long long>(expected) > exchange->maxBody) {
                exchange->tooLarge = true;
                return 0;
            }
            if (expected > 0) exchange->body.reserve(static_cast<size_t>(expected));
        }
        exchange->body.append(data, length);
    } catch (...) {
        exchange->outOfMemory = true;
        return 0;
    }
    return length;
}

// The host of an absolute address as GBK text; "" when it cannot be read.
Text hostOf(const char* address)
{
    Text host;
    CURLU* parts = curl_url();
    char* name = nullptr;
    if (parts && address && curl_url_set(parts, CURLUPART_URL, address, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &name, 0) == CURLUE_OK)
        host = text::fromUtf8(name);
    curl_free(name);
    curl_url_cleanup(parts);
    return host;
}

// "64MB" for a whole number of mebibytes, else "1000字节".
Text sizeText(size_t bytes)
{
    const size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return text::toText(static_cast<long long>(bytes / mebibyte)) + "MB";
    return text::toText(static_cast<long long>(bytes)) + kBytesUnit;
}

// to = from, a few megabytes at a time with the pump's pending messages processed in between.
void copyBody(const Bytes& from, Bytes& to, MessagePump* pump)
{
    const size_t slice = 4 * 1024 * 1024;
    if (!pump || from.size() <= slice) {
        to = from;
        return;
    }
    to.clear();
    to.reserve(from.size());
    for (size_t at = 0; at < from.size(); at += slice) {
        to.append(from, at, slice);
        pump->processPendingMessages();
    }
}

bool isRedirectStatus(long code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Why the server's certificate failed the check, from the TLS library's verdict (OpenSSL's
// verification codes); a certificate that passed it names another host.
Text certificateProblem(CURL* easy)
{
    static const GbkLiteral kSelfSigned{"自签名证书，不受信任"};
    static const GbkLiteral kUntrustedRoot{"证书链的根证书不受信任"};
    static const GbkLiteral kUnknownIssuer{"签发机构不受信任"};
    static const GbkLiteral kExpired{"证书已过期"};
    static const GbkLiteral kNotYetValid{"证书尚未生效"};
    static const GbkLiteral kRevoked{"证书已被吊销"};
    static const GbkLiteral kWrongHost{"证书不属于该主机"};
    static const GbkLiteral kUnusable{"证书无法验证，代码 "};
    long verdict = 0;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
    switch (verdict) {
    // libcurl checks the host name itself once the chain passed; a failure there leaves no
    // verdict or OpenSSL's "unspecified".
    case 0:
    case 1:
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
    case 64:  // X509_V_ERR_IP_ADDRESS_MISMATCH
        return kWrongHost;
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
        return kSelfSigned;
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        return kUntrustedRoot;
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return kUnknownIssuer;
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
        return kExpired;
    case 9:  // X509_V_ERR_CERT_NOT_YET_VALID
        return kNotYetValid;
    case 23:  // X509_V_ERR_CERT_REVOKED
        return kRevoked;
    default:
        return kUnusable + text::toText(static_cast<int>(verdict));
    }
}

// The file of certificates trusted beside the system's, named by SSL_CERT_FILE; "" for none.
std::string extraCertificates()
{
    const char* file = std::getenv("SSL_CERT_FILE");
    return file ? std::string(file) : std::string();
}

// How a transfer on the multi handle ended.
enum class Ending { Finished, Stopped, TimedOut, DeadlinePassed, LibraryFailed };

struct Failure {
    HttpErrorCode code;
    Text reason;
    bool mayPass = false;
};

class Engine {
public:
    Engine(const Text& url, const HttpRequestArgs& args) : url_(url), args_(args) {}
    Text run()
    {
        Text page = exchange();
        if (args_.outcome) *args_.outcome = outcome_;
        return page;
    }

private:
    Text exchange();
    // Ends a call that failed before any usable response: the failure text, the pump, no result.
    Text fail(HttpErrorCode code, const Text& reason, bool pump = true, bool mayPass = false)
    {
        outcome_.mayPass = mayPass;
        if (args_.statusText) *args_.statusText = httpErrorText(code);
        outcome_.complete = false;
        outcome_.failureText = httpErrorText(code);
        outcome_.reason = reason;
        if (pump) processMessages();
        return Text();
    }
    void processMessages()
    {
        if (args_.pump) args_.pump->processPendingMessages();
    }
    bool stopRequested() const { return args_.pump && args_.pump->stopRequested(); }
    bool followsRedirects() const { return !args_.forbidRedirect && !proxyForHttpOnly_; }

    HandleProfile profile() const;
    // Each returns false when libcurl refused an option.
    bool setProxy(CURL* easy, const Text& proxy);
    bool setTimeouts(CURL* easy);
    bool setRequestOptions(CURL* easy);
    bool setBody(CURL* easy);
    bool setCredentials(CURL* easy);
    bool setRedirects(CURL* easy);
    bool setCertificateCheck(CURL* easy);
    bool setCallbacks(TransferSlot& slot);
    bool setHeaderLines(TransferSlot& slot, const Text& block, bool again);
    bool nextHop(CURL* easy, CURLcode& result);

    Ending transfer(SlotLease& slot, Exchange& exchange, CURLcode& result);
    Failure failureOf(Ending ending, CURLcode code, const Exchange& exchange, long redirectCount) const;
    Text noAnswerWithin() const { return text::toText(timeoutSeconds_) + kReasonNoAnswerWithin; }

    const Text& url_;
    const HttpRequestArgs& args_;
    HttpOutcome outcome_;
    RequestTarget target_;
    Bytes requestBody_;
    int timeoutSeconds_ = DefaultTimeoutSeconds;
    long long deadlineSeconds_ = DefaultTimeoutSeconds * DeadlineTimeouts;
    Clock::time_point deadline_;
    // A proxy given for an http address is named for the http scheme only: redirects are then
    // followed here, one hop at a time, so an https hop goes direct.
    bool proxyForHttpOnly_ = false;
    bool hopProxied_ = false;
    int method_ = GetMethod;
    long hopsFollowed_ = 0;
};

template <typename T>
bool set(CURL* easy, CURLoption option, T value)
{
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

HandleProfile Engine::profile() const
{
    HandleProfile p;
    p.proxy = args_.proxy;
    p.timeoutSeconds = timeoutSeconds_;
    p.method = method_;
    p.body = !requestBody_.empty();
    if (!args_.userName.empty() && !args_.password.empty()) {
        p.userName = args_.userName;
        p.password = args_.password;
    }
    if (!args_.proxyUserName.empty() && !args_.proxyPassword.empty()) {
        p.proxyUserName = args_.proxyUserName;
        p.proxyPassword = args_.proxyPassword;
    }
    p.followsRedirects = followsRedirects();
    p.verifyCertificates = args_.verifyCertificates;
    if (p.verifyCertificates) p.extraCertificates = extraCertificates();
    return p;
}

bool Engine::setProxy(CURL* easy, const Text& proxy)
{
    hopProxied_ = !proxy.empty();
    bool ok = set(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // An empty proxy name keeps libcurl from reading http_proxy and its kind, and an empty
    // exception list from reading no_proxy: the caller's proxy alone decides.
    ok = ok && set(easy, CURLOPT_PROXY, proxy.c_str()) && set(easy, CURLOPT_NOPROXY, "");
    if (ok && !proxy.empty())
        ok = set(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 0L) && set(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
    return ok;
}

bool Engine::setTimeouts(CURL* easy)
{
    // Resolving and connecting (TLS and a proxy tunnel included) get the whole time-out; after
    // that the transfer loop gives up when nothing comes or goes for as long (transfer()).
    return set(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutSeconds_ * 1000L);
}

bool Engine::setRequestOptions(CURL* easy)
{
    const char* verb = Verbs[method_];
    bool ok = set(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols) &&
              set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
              set(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (!ok) return false;
    if (method_ == HeadMethod) return set(easy, CURLOPT_NOBODY, 1L);
    if (method_ == PostMethod || !requestBody_.empty()) {
        // libcurl turns a POST into a GET on 301, 302 and 303 as browsers do; a verb set by
        // name would stay on every hop, so POST keeps libcurl's own.
        return setBody(easy) && (method_ == PostMethod || set(easy, CURLOPT_CUSTOMREQUEST, verb));
    }
    if (method_ != GetMethod) return set(easy, CURLOPT_CUSTOMREQUEST, verb);
    return set(easy, CURLOPT_HTTPGET, 1L);
}

// The body of this request, on a handle set up to send one.
bool Engine::setBody(CURL* easy)
{
    if (method_ == HeadMethod || (method_ != PostMethod && requestBody_.empty())) return true;
    return set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size())) &&
           set(easy, CURLOPT_POSTFIELDS, requestBody_.data());
}

bool Engine::setCredentials(CURL* easy)
{
    bool ok = true;
    if (!args_.userName.empty() && !args_.password.empty()) {
        ok = set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
             set(easy, CURLOPT_USERNAME, args_.userName.c_str()) && set(easy, CURLOPT_PASSWORD, args_.password.c_str());
    }
    if (ok && !args_.proxyUserName.empty() && !args_.proxyPassword.empty()) {
        ok = set(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
             set(easy, CURLOPT_PROXYUSERNAME, args_.proxyUserName.c_str()) &&
             set(easy, CURLOPT_PROXYPASSWORD, args_.proxyPassword.c_str());
    }
    return ok;
}

bool Engine::setRedirects(CURL* easy)
{
    if (!followsRedirects()) return set(easy, CURLOPT_FOLLOWLOCATION, 0L);
    return set(easy, CURLOPT_FOLLOWLOCATION, 1L) && set(easy, CURLOPT_MAXREDIRS, MaxRedirects) &&
           set(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
}

bool Engine::setCertificateCheck(CURL* easy)
{
    if (!args_.verifyCertificates) return set(easy, CURLOPT_SSL_VERIFYPEER, 0L) && set(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    bool ok = set(easy, CURLOPT_SSL_VERIFYPEER, 1L) && set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's folder of trusted certificates stays in use beside the extra file.
    if (ok && !extraCertificates().empty()) ok = set(easy, CURLOPT_CAINFO, extraCertificates().c_str());
    return ok;
}

bool Engine::setCallbacks(TransferSlot& slot)
{
    CURL* easy = slot.easy;
    TransferSlot* data = &slot;
    return set(easy, CURLOPT_BUFFERSIZE, ReceiveBufferBytes) && set(easy, CURLOPT_HEADERFUNCTION, onHeaderLine) &&
           set(easy, CURLOPT_HEADERDATA, data) && set(easy, CURLOPT_WRITEFUNCTION, onBodyBytes) &&
           set(easy, CURLOPT_WRITEDATA, data) && set(easy, CURLOPT_PREREQFUNCTION, onPrerequest) &&
           set(easy, CURLOPT_PREREQDATA, data) && set(easy, CURLOPT_XFERINFOFUNCTION, onProgress) &&
           set(easy, CURLOPT_XFERINFODATA, data) && set(easy, CURLOPT_NOPROGRESS, 0L);
}

// The header lines of the block on the slot's handle. The lines made for the request before
// are kept while block and Host line stay the same; again: the handle was reset and must be
// given them anew.
bool Engine::setHeaderLines(TransferSlot& slot, const Text& block, bool again)
{
    const std::string hostLine = "Host: " + target_.hostHeader;
    const bool same = slot.headerLines.get() && slot.headerBlock == block && slot.hostLine == hostLine;
    if (same) return !again || set(slot.easy, CURLOPT_HTTPHEADER, slot.headerLines.get());
    HeaderList lines;
    if (!fillHeaderList(block, hostLine, lines) || !set(slot.easy, CURLOPT_HTTPHEADER, lines.get())) {
        // The handle may still name the lines it had: they stay, but no longer count as made
        // from any block.
        slot.headerBlock.clear();
        slot.hostLine.clear();
        slot.setUp = false;
        return false;
    }
    slot.headerLines.swap(lines);
    slot.headerBlock = block;
    slot.hostLine = hostLine;
    return true;
}

// With a proxy for the http scheme only, follows a redirect by hand: true when the next hop is
// set up; false when the response is the last one (result then says whether that is a failure).
bool Engine::nextHop(CURL* easy, CURLcode& result)
{
    long code = 0;
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!isRedirectStatus(code) || !location) return false;
    if (++hopsFollowed_ > MaxRedirects) {
        result = CURLE_TOO_MANY_REDIRECTS;
        return false;
    }
    // The target as libcurl resolved it against the address before, cracked as the caller's
    // address is (libcurl leaves a blank in it raw).
    RequestTarget hop;
    if (!parseRequestUrl(text::fromUtf8(location), hop)) {
        result = CURLE_UNSUPPORTED_PROTOCOL;
        return false;
    }
    bool ok = set(easy, CURLOPT_URL, hop.address.c_str()) && setProxy(easy, hop.secure ? Text() : args_.proxy);
    // As libcurl does on its own: a POST becomes a GET without a body after 301, 302 and 303,
    // and server credentials go to the address's own host and port only.
    if (ok && method_ == PostMethod && (code == 301 || code == 302 || code == 303)) ok = set(easy, CURLOPT_HTTPGET, 1L);
    if (ok && (hop.host != target_.host || hop.port != target_.port))
        ok = set(easy, CURLOPT_USERNAME, static_cast<const char*>(nullptr)) &&
             set(easy, CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    if (!ok) result = CURLE_SETOPT_OPTION_SYNTAX;
    return ok;
}

// Runs the easy handle on the slot's multi handle in short slices, so the window keeps
// painting. The time-out counts from the last byte that went out or came in; the deadline from
// the start of the call.
Ending Engine::transfer(SlotLease& slot, Exchange& exchange, CURLcode& result)
{
    CURLM* multi = slot.multi();
    CURL* easy = slot.easy();
    exchange.connected = false;
    exchange.finalBlocks = 0;
    exchange.tunnelHeaders.clear();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return Ending::LibraryFailed;
    const int slice = args_.pump ? PollSliceWithPumpMs : PollSliceMs;
    const auto timeout = std::chrono::seconds(timeoutSeconds_);
    Ending ending = Ending::Finished;
    auto lastPump = Clock::now();
    unsigned activitySeen = exchange.activity;
    Clock::time_point lastActivity;  // when a byte last went out or came in after connecting
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            ending = Ending::LibraryFailed;
            break;
        }
        bool finished = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (running == 0) {
            // Nothing running and no word of how it ended.
            ending = Ending::LibraryFailed;
            break;
        }
        // Checked once libcurl has taken in whatever arrived, so a request that waited while
        // the pump ran another one does not count that wait against its server.
        const auto now = Clock::now();
        if (exchange.activity != activitySeen) {
            activitySeen = exchange.activity;
            lastActivity = now;
        }
        if (now >= deadline_) {
            ending = Ending::DeadlinePassed;
            break;
        }
        // Before the request goes out, libcurl's connect time-out counts.
        if (exchange.connected && now - lastActivity >= timeout) {
            ending = Ending::TimedOut;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, slice, nullptr) != CURLM_OK) {
            ending = Ending::LibraryFailed;
            break;
        }
        if (args_.pump && Clock::now() - lastPump >= PumpGap) {
            args_.pump->processPendingMessages();
            lastPump = Clock::now();
        }
        if (stopRequested()) {
            ending = Ending::Stopped;
            break;
        }
    }
    // A handle the multi handle will not let go cannot be used again: the slot starts afresh.
    if (curl_multi_remove_handle(multi, easy) != CURLM_OK) slot.discardWhenDone();
    return ending;
}

Failure Engine::failureOf(Ending ending, CURLcode code, const Exchange& exchange, long redirectCount) const
{
    // How far the current hop got decides the failure text of time-outs and broken connections.
    Failure byStage{HttpErrorCode::SendFailed, kReasonSendCut, true};
    if (exchange.finalBlocks > redirectCount)
        byStage = {HttpErrorCode::ReadFailed, kReasonCutShort, true};
    else if (exchange.requestStarted)
        byStage = {HttpErrorCode::NoResponse, kReasonClosedWithoutAnswer, true};

    switch (ending) {
    case Ending::TimedOut:
        return {byStage.code, noAnswerWithin(), true};
    case Ending::DeadlinePassed:
        return {byStage.code, text::toText(deadlineSeconds_) + kReasonDeadlineWithin, true};
    case Ending::LibraryFailed:
        return {byStage.code, kReasonLibraryFailed};
    case Ending::Stopped:
    case Ending::Finished:
        break;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: {
        char* address = nullptr;
        curl_easy_getinfo(exchange.easy, CURLINFO_EFFECTIVE_URL, &address);
        Text host = hostOf(address);
        if (host.empty()) host = text::fromUtf8(target_.host);
        return {HttpErrorCode::SendFailed, kReasonUnresolvedHost + host};
    }
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpErrorCode::SendFailed, kReasonUnresolvedProxy + args_.proxy};
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNREFUSED)
            return {HttpErrorCode::SendFailed, hopProxied_ ? kReasonProxyRefused : kReasonRefused, true};
        return {HttpErrorCode::SendFailed, hopProxied_ ? kReasonCannotReachProxy : kReasonCannotConnect, true};
    }
    case CURLE_PEER_FAILED_VERIFICATION:
        return {HttpErrorCode::SendFailed, kReasonCertificate + certificateProblem(exchange.easy)};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return {HttpErrorCode::SendFailed, kReasonTls};
    case CURLE_SEND_ERROR:
        return {HttpErrorCode::SendFailed, kReasonSendCut, true};
    case CURLE_LOGIN_DENIED:
        return {HttpErrorCode::SendFailed, kReasonSendCut};
    case CURLE_PROXY:
        return {HttpErrorCode::SendFailed, kReasonProxyFailed};
    case CURLE_TOO_MANY_REDIRECTS:
        return {HttpErrorCode::NoResponse, kReasonTooManyRedirects};
    case CURLE_GOT_NOTHING:
        return {HttpErrorCode::NoResponse, kReasonClosedWithoutAnswer, true};
    case CURLE_WEIRD_SERVER_REPLY:
        return {HttpErrorCode::NoResponse, kReasonWeirdReply};
    case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to another scheme
        return {HttpErrorCode::NoResponse, kReasonBadRedirect};
    case CURLE_URL_MALFORMAT:
        // A host name libcurl refuses (a comma in it, say, or a non-ASCII name it cannot
        // convert): the caller's address when nothing was followed yet, else a redirect's.
        if (redirectCount == 0 && hopsFollowed_ == 0) return {HttpErrorCode::BadUrl, kReasonBadUrl};
        return {HttpErrorCode::NoResponse, kReasonBadRedirect};
    case CURLE_OPERATION_TIMEDOUT:
        return {byStage.code, noAnswerWithin(), true};
    case CURLE_WRITE_ERROR:
        if (exchange.tooLarge)
            return {HttpErrorCode::BodyTooLarge, kReasonTooLarge + sizeText(args_.maxBodyBytes) + kReasonLimit};
        if (exchange.outOfMemory) return {HttpErrorCode::ReadFailed, kReasonOutOfMemory};
        break;
    case CURLE_SETOPT_OPTION_SYNTAX:
        return {HttpErrorCode::NoResponse, kReasonLibraryFailed};
    default:
        break;
    }
    if (exchange.outOfMemory) return {HttpErrorCode::ReadFailed, kReasonOutOfMemory};
    return byStage;
}

Text Engine::exchange()
{
    if (!libraryUsable()) return fail(HttpErrorCode::PlatformUnsupported, kReasonLibraryUnusable, false);
    if (!parseRequestUrl(url_, target_)) return fail(HttpErrorCode::BadUrl, kReasonBadUrl);
    if (args_.timeoutSeconds > 0) timeoutSeconds_ = args_.timeoutSeconds;
    deadlineSeconds_ = args_.deadlineSeconds > 0 ? args_.deadlineSeconds : timeoutSeconds_ * 1LL * DeadlineTimeouts;
    deadline_ = Clock::now() + std::chrono::seconds(std::min(deadlineSeconds_, LongestDeadlineSeconds));
    // Any index outside the table is sent as GET.
    method_ = args_.method >= 0 && args_.method < VerbCount ? args_.method : GetMethod;
    proxyForHttpOnly_ = !args_.proxy.empty() && !target_.secure && !args_.forbidRedirect;

    SlotLease slot;
    if (!slot.ready()) return fail(HttpErrorCode::SessionFailed, kReasonLibraryFailed);
    CURL* easy = slot.easy();
    TransferSlot& handle = slot.slot();
    requestBody_ = !args_.postBytes.empty() ? args_.postBytes : text::toBytes(args_.postText);
    hopProxied_ = !args_.proxy.empty();
    // The handle keeps the options of the request before it. Only when this one asks for
    // something else is it reset and set up in full; otherwise its address and body are set,
    // and its header lines when they differ.
    HandleProfile wanted = profile();
    const bool again = !handle.setUp || !(handle.profile == wanted);
    if (again) {
        handle.setUp = false;
        curl_easy_reset(easy);
        // No signal handlers installed and restored around every call into libcurl. A request
        // abandoned (or timed out) while the name is still being resolved returns at once
        // instead of waiting for the resolver thread to finish; the thread ends on its own.
        set(easy, CURLOPT_NOSIGNAL, 1L);
        set(easy, CURLOPT_QUICK_EXIT, 1L);
        if (!setProxy(easy, args_.proxy)) return fail(HttpErrorCode::SessionFailed, kReasonLibraryFailed);
        if (!setTimeouts(easy)) return fail(HttpErrorCode::TimeoutFailed, kReasonLibraryFailed);
    }
    if (!set(easy, CURLOPT_URL, target_.address.c_str()) || (again && !set(easy, CURLOPT_PATH_AS_IS, 1L)))
        return fail(HttpErrorCode::ConnectFailed, kReasonLibraryFailed);
    if (!(again ? setRequestOptions(easy) : setBody(easy))) {
        handle.setUp = false;
        return fail(HttpErrorCode::RequestFailed, kReasonLibraryFailed);
    }
    if (again) {
        if (!setCredentials(easy)) return fail(HttpErrorCode::CredentialsFailed, kReasonLibraryFailed, false);
        if (!setCertificateCheck(easy))
            return fail(HttpErrorCode::SecurityFlagsFailed, kReasonLibraryFailed, false);
        // libcurl's cookie engine stays off unless asked for; it never is.
        if (!setRedirects(easy)) return fail(HttpErrorCode::RedirectOptionFailed, kReasonLibraryFailed, false);
    }

    const Text sentCookies = args_.sendCookies ? *args_.sendCookies : Text();
    if (!setHeaderLines(handle, requestHeaderBlock(args_, sentCookies), again))
        return fail(HttpErrorCode::HeadersFailed, kReasonLibraryFailed);

    if (again) {
        if (!setCallbacks(handle)) return fail(HttpErrorCode::RequestFailed, kReasonLibraryFailed);
        handle.profile = std::move(wanted);
        handle.setUp = true;
    }

    Exchange exchange;
    exchange.easy = easy;
    exchange.maxBody = args_.maxBodyBytes;
    handle.exchange = &exchange;

    CURLcode result = CURLE_OK;
    Ending ending = Ending::Finished;
    for (;;) {
        ending = transfer(slot, exchange, result);
        if (ending != Ending::Finished || result != CURLE_OK || !proxyForHttpOnly_) break;
        // The next hop changes the address, proxy, verb or credentials the handle was set up with.
        handle.setUp = false;
        if (!nextHop(easy, result)) break;
    }
    long redirectCount = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirectCount);
    // libcurl changes the request as it follows a redirect; the next request starts afresh.
    if (redirectCount > 0) handle.setUp = false;
    if (ending == Ending::Stopped) {
        // Abandoned: libcurl closes the connection; no output but the outcome is written.
        outcome_.reason = kReasonStopped;
        return Text();
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);

    // A proxy that refused to open a tunnel for a secure address answered in its own right:
    // its answer is the response, as for a plain address.
    long tunnelStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    if (ending == Ending::Finished && result != CURLE_OK && tunnelStatus >= 300 && exchange.finalBlocks == 0 &&
        !exchange.tunnelHeaders.empty()) {
        exchange.headers = std::move(exchange.tunnelHeaders);
        exchange.body.clear();
        status = tunnelStatus;
        result = CURLE_OK;
    } else if (exchange.finalBlocks == 0) {
        status = 0;
    } else if ((ending != Ending::Finished || result != CURLE_OK) && !args_.forbidRedirect &&
               isRedirectStatus(status)) {
        // The last response that arrived was a redirect that was followed: the next hop failed.
        if (text::find(exchange.headers, "\r\nLocation:", 1, true) != -1) status = 0;
    }
    outcome_.status = static_cast<int>(status);

    if (ending != Ending::Finished || result != CURLE_OK) {
        const Failure failure = failureOf(ending, result, exchange, redirectCount);
        if (failure.code != HttpErrorCode::ReadFailed || exchange.headers.empty())
            return fail(failure.code, failure.reason, true, failure.mayPass);
        // The body was cut off: what arrived is still returned, and the status text of the
        // headers replaces the failure text, which the outcome keeps.
        fail(failure.code, failure.reason, false, failure.mayPass);
    } else {
        outcome_.complete = !exchange.headers.empty();
    }
    if (exchange.headers.empty()) {
        outcome_.reason = kReasonClosedWithoutAnswer;
        outcome_.mayPass = true;
        processMessages();
        return Text();
    }

    Text returned = args_.returnedCookies ? *args_.returnedCookies : Text();
    Text statusText;
    ResponseHeaderTargets targets;
    targets.returnedHeaders = args_.returnedHeaders;
    targets.statusText = &statusText;
    targets.redirectLocation = args_.redirectLocation;
    targets.returnedCookies = &returned;
    readResponseHeaders(exchange.headers, targets, args_.pump);
    if (args_.statusText) *args_.statusText = statusText;
    if (outcome_.complete && (status < 200 || status > 299)) outcome_.reason = kReasonHttpStatus + statusText;

    tidyReturnedCookies(returned);
    if (args_.autoMergeCookies && !sentCookies.empty()) {
        Text sent = sentCookies;
        returned = mergeCookies(sent, returned);
        if (args_.sendCookies) *args_.sendCookies = sent;
    }
    if (args_.returnedCookies) *args_.returnedCookies = returned;
    // The body is copied only when the caller asks for it; the text is made from the body
    // itself, so the two are never held three times over.
    Bytes body = exchange.body.take(args_.pump);
    if (args_.responseBytes) copyBody(body, *args_.responseBytes, args_.pump);

    Text page = decodeResponseText(std::move(body), args_.pump);
    processMessages();
    return page;
}

}  // namespace

Text httpRequest(const Text& url, const HttpRequestArgs& args)
{
    try {
        return Engine(url, args).run();
    } catch (const std::bad_alloc&) {
        // A body too large to hold (or to copy into the outputs): the read failed.
        if (args.statusText) *args.statusText = httpErrorText(HttpErrorCode::ReadFailed);
        if (args.outcome) {
            *args.outcome = HttpOutcome();
            args.outcome->failureText = httpErrorText(HttpErrorCode::ReadFailed);
            args.outcome->reason = kReasonOutOfMemory;
        }
        return Text();
    }
}
