#pragma once
// httpRequest: the program's one network operation. One HTTP or HTTPS exchange over libcurl,
// returning the response body as GBK text.
//
// The address is "http://" or "https://", a host, an optional port, a path and a query; a
// "#fragment" is not sent. Every failure yields the empty text and, where it has one, a numbered
// failure text in statusText; nothing is thrown. The one exception is a body cut short after its
// headers (713): what arrived is returned and statusText holds the status line's text, so only
// HttpOutcome tells that page from a whole one. Outputs are written only when the caller passes
// somewhere to write them, and are never cleared first. Threads may call it at once; each keeps
// its own connections.

#include <cstddef>

#include "host/message_pump.h"
#include "http/http_error_code.h"
#include "text/text.h"

// The longest response body a request takes in (HttpRequestArgs::maxBodyBytes).
constexpr size_t DefaultMaxBodyBytes = 64 * 1024 * 1024;

// Request verbs by index; any other index is sent as "GET".
enum class HttpMethod { Get = 0, Post = 1, Head = 2, Put = 3, Options = 4, Delete = 5, Trace = 6, Connect = 7 };

// What became of one exchange, for callers that must tell a whole page from a cut one and say
// why a request failed. Written on every call that is given somewhere to write it, a stopped
// one included.
struct HttpOutcome {
    // A response arrived and its whole body was read: no time-out, cut connection, read failure,
    // size limit, deadline or stop on the way.
    bool complete = false;
    // The status code of the final response; 0 when none arrived.
    int status = 0;
    // The numbered failure text when the exchange failed (e.g. "713 读取数据失败!"), kept even when
    // a status line was read afterwards and replaced it in statusText; "" otherwise.
    Text failureText;
    // The cause in plain Chinese (GBK); "" for a whole 2xx response. One of:
    //   "无法解析主机名 <host>"            the host name (of the address or a redirect) has no address
    //   "无法解析代理服务器 <proxy>"       the proxy's name has no address
    //   "服务器拒绝连接"                   nothing listens at the address's port
    //   "代理服务器拒绝连接"               nothing listens at the proxy's port
    //   "无法连接到服务器" / "无法连接到代理服务器"   no connection for another reason
    //   "<N>秒内没有响应"                  nothing came (or went) for the time-out of N seconds
    //   "<N>秒内未能完成请求"              the deadline of N seconds for the whole call passed
    //   "连接中断，页面内容不完整"         the connection broke while the body was arriving
    //   "服务器未作回应就断开了连接"       the connection broke before a response arrived
    //   "发送请求时连接中断"               the connection broke while the request was being sent
    //   "安全连接（TLS）建立失败"          the TLS handshake failed
    //   "证书无效：<why>"                  the server's certificate did not pass the check
    //                                      (verifyCertificates), e.g. "证书无效：自签名证书，不受信任"
    //   "代理服务器拒绝了请求"             the proxy refused to carry the request
    //   "响应内容超过<limit>上限"          the body passed maxBodyBytes; limit as "64MB" (whole
    //                                      mebibytes) or "1000字节"
    //   "重定向次数过多"                   more than ten redirects
    //   "重定向到无效或不支持的地址"       a redirect to another scheme or a bad address
    //   "服务器的回应无法识别"             the answer was not HTTP
    //   "地址无效，须为 http:// 或 https:// 开头的完整地址"   the address itself is unusable
    //   "网络库不可用" / "网络库出错"      libcurl cannot be used, or refused an option or call
    //   "内存不足"                         the body could not be held
    //   "请求已停止"                       the pump asked the job to stop
    //   "HTTP状态 <status text>"           a whole response whose status is not 2xx, e.g.
    //                                      "HTTP状态 404 Not Found"
    Text reason;
    // The failure may well pass if the request is made again: a time-out, a refused, broken or
    // cut connection, nothing answered. False for a whole response (whatever its status) and for
    // failures a new try would meet again (a bad address, an unknown host, a certificate).
    bool mayPass = false;
};

// The arguments after the address, each with its default. Outputs are pointers: nullptr means
// "not asked for".
struct HttpRequestArgs {
    int method = 0;
    Text postText;
    Text* sendCookies = nullptr;      // in/out: cookies to send; the merged text afterwards
    Text* returnedCookies = nullptr;  // out: cookies set by the response, appended
    Text extraHeaders;
    Text* returnedHeaders = nullptr;  // out: raw response header block (CRLF lines)
    bool forbidRedirect = false;
    Text userName;
    Text password;
    Text proxy;  // host:port; empty means a direct connection
    Text proxyUserName;
    Text proxyPassword;
    // 0 or less means 30. Resolving and connecting may take this long, and so may any wait for
    // the next byte to go out or come in: a body that keeps arriving is read to its end.
    int timeoutSeconds = 0;
    Text* redirectLocation = nullptr;  // out: value of a "Location: " header
    Text* statusText = nullptr;        // out: "200 OK" or a failure text
    Bytes* responseBytes = nullptr;    // out: the raw body
    bool autoMergeCookies = true;
    bool completeHeaders = true;
    Bytes postBytes;
    bool capitaliseHeaderNames = true;

    HttpOutcome* outcome = nullptr;  // out: see HttpOutcome

    // Checks the server's certificate (and that it names the host) against the system's
    // trusted certificates, and also against those in the file the environment variable
    // SSL_CERT_FILE names when it is set. Off: any certificate is taken.
    bool verifyCertificates = false;

    // A body longer than this fails with "714 响应内容过大!" (nothing is returned).
    size_t maxBodyBytes = DefaultMaxBodyBytes;
    // The whole call, redirects included, fails once it has taken this long; 0 or less means
    // ten times the time-out (300 s by default).
    int deadlineSeconds = 0;

    // Lets the window keep painting while the request waits, and abandons the request at once
    // when it says the job must stop (the result is then empty and no output but the outcome is
    // written).
    MessagePump* pump = nullptr;
};

Text httpRequest(const Text& url, const HttpRequestArgs& args = HttpRequestArgs());
