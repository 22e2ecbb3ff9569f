#pragma once
// GbkLiteral: a Chinese text constant of the program, written once as UTF-8 source text and
// used as GBK.
//
//     const GbkLiteral kStopped{"已停止"};
//     host.appendLog(kStopped);
//     host.appendLog(kCrawling + text::toText(i) + kDetails);
//
// The GBK form is made on first use (thread-safe) and kept for the program's life. Constants are
// constant-initialised, so they may be used from anywhere, at any time after main starts.

#include <atomic>
#include <mutex>
#include <string_view>

#include "text/text.h"

class GbkLiteral {
public:
    constexpr explicit GbkLiteral(const char* utf8) : utf8_(utf8) {}
    GbkLiteral(const GbkLiteral&) = delete;
    GbkLiteral& operator=(const GbkLiteral&) = delete;

    // The GBK bytes.
    const Text& text() const;
    operator const Text&() const { return text(); }
    // The UTF-8 source text.
    std::string_view utf8() const { return utf8_; }

private:
    const char* utf8_;
    mutable std::once_flag once_;
    mutable std::atomic<const Text*> gbk_{nullptr};
};

inline Text operator+(const GbkLiteral& a, const Text& b)
{
    return a.text() + b;
}
inline Text operator+(const Text& a, const GbkLiteral& b)
{
    return a + b.text();
}
inline Text operator+(Text&& a, const GbkLiteral& b)
{
    return std::move(a) + b.text();
}
inline Text operator+(const GbkLiteral& a, const GbkLiteral& b)
{
    return a.text() + b.text();
}
