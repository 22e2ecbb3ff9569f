/*
 * Gives each HttpErrorCode its fixed GBK failure text: literalOf picks the literal through a
 * switch over every enumerator, and httpErrorText returns that literal's text.
 */
#include "http/http_error_code.h"

#include "text/gbk_literal.h"

namespace {

// Each text opens with its enum value as three digits and a space; the certificate-options text,
// whose value is -1, has no number.
const GbkLiteral kPlatformUnsupported{"700 当前系统不支持WinHttp服务!"};
const GbkLiteral kBadUrl{"701 解析URL地址失败!"};
const GbkLiteral kSessionFailed{"702 创建WinHttp会话失败!"};
const GbkLiteral kConnectFailed{"703 创建WinHttp连接失败!"};
const GbkLiteral kRequestFailed{"704 创建WinHttp请求失败!"};
const GbkLiteral kTimeoutFailed{"705 设置超时时间失败!"};
const GbkLiteral kCredentialsFailed{"707 设置代理凭证失败!"};
const GbkLiteral kCookieOptionFailed{"708 禁止自动设置Cookies失败!"};
const GbkLiteral kRedirectOptionFailed{"709 重定向设置失败!"};
const GbkLiteral kHeadersFailed{"710 设置协议头失败!"};
const GbkLiteral kSendFailed{"711 发送请求失败!"};
const GbkLiteral kNoResponse{"712 服务器未响应!"};
const GbkLiteral kReadFailed{"713 读取数据失败!"};
const GbkLiteral kBodyTooLarge{"714 响应内容过大!"};
// Two ASCII spaces before the last word, and a full-width exclamation mark.
const GbkLiteral kSecurityFlagsFailed{"忽略错误/证书错误  失败！"};

// Returns a reference to a namespace-level literal, which outlives the call.
const GbkLiteral& literalOf(HttpErrorCode code)
{
    switch (code) {
    case HttpErrorCode::PlatformUnsupported:
        return kPlatformUnsupported;
    case HttpErrorCode::BadUrl:
        return kBadUrl;
    case HttpErrorCode::SessionFailed:
        return kSessionFailed;
    case HttpErrorCode::ConnectFailed:
        return kConnectFailed;
    case HttpErrorCode::RequestFailed:
        return kRequestFailed;
    case HttpErrorCode::TimeoutFailed:
        return kTimeoutFailed;
    case HttpErrorCode::CredentialsFailed:
        return kCredentialsFailed;
    case HttpErrorCode::CookieOptionFailed:
        return kCookieOptionFailed;
    case HttpErrorCode::RedirectOptionFailed:
        return kRedirectOptionFailed;
    case HttpErrorCode::HeadersFailed:
        return kHeadersFailed;
    case HttpErrorCode::SendFailed:
        return kSendFailed;
    case HttpErrorCode::NoResponse:
        return kNoResponse;
    case HttpErrorCode::ReadFailed:
        return kReadFailed;
    case HttpErrorCode::BodyTooLarge:
        return kBodyTooLarge;
    case HttpErrorCode::SecurityFlagsFailed:
        return kSecurityFlagsFailed;
    }
    // Reached only for a value outside the listed enumerators, such as an integer 706 cast to the
    // enum; it gets the read-failure text.
    return kReadFailed;
}

}  // namespace

Text httpErrorText(HttpErrorCode code)
{
    // The text is returned by value, so the caller may change it freely.
    return literalOf(code).text();
}
