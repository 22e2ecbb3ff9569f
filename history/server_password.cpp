/*
 * Strips, extracts or inserts the password of a libpq connection string, and keeps typed passwords
 * in a process-wide map for the rest of the run. Each string function goes through rewritten,
 * which parses with PQconninfoParse and rebuilds the string as key='value' pairs, so the output
 * form can differ from the input. The map is keyed by the connection string exactly as stored and
 * guarded by one mutex.
 */
#include "history/server_password.h"

#include <libpq-fe.h>

#include <map>
#include <mutex>

namespace {

struct Remembered {
    std::mutex mutex;
    std::map<std::string, std::string> passwords;  // connection string as stored -> password
};

Remembered& remembered()
{
    // A function-local static, created on first use; C++ makes that initialization thread-safe.
    static Remembered r;
    return r;
}

// The connection's settings as key='value' pairs, the password left out or replaced by
// password; false when libpq cannot read it. found gets the password written in it.
bool rewritten(std::string_view connection, const std::string* password, std::string& out, std::string* found)
{
    char* error = nullptr;
    const std::string s(connection);
    PQconninfoOption* options = PQconninfoParse(s.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return false;
    }
    auto add = [&out](const char* keyword, const char* value) {
        std::string quoted;
        // Backslashes and single quotes get a backslash in front, as libpq's quoted values need:
        // it's becomes 'it\'s'.
        for (const char* p = value; *p; ++p) {
            if (*p == '\\' || *p == '\'') quoted += '\\';
            quoted += *p;
        }
        if (!out.empty()) out += ' ';
        out += std::string(keyword) + "='" + quoted + "'";
    };
    out.clear();
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Only options written in the string carry a value; the rest are skipped.
        if (!o->val) continue;
        if (std::string_view(o->keyword) == "password") {
            if (found) *found = o->val;
            continue;
        }
        add(o->keyword, o->val);
    }
    // A null or empty password leaves the result without one.
    if (password && !password->empty()) add("password", password->c_str());
    PQconninfoFree(options);
    return true;
}

}  // namespace

std::string withoutPassword(std::string_view connection)
{
    std::string out;
    if (!rewritten(connection, nullptr, out, nullptr)) return "（无法读懂的连接串）";
    return out;
}

std::string passwordIn(std::string_view connection)
{
    std::string out, found;
    // An unreadable string also gives an empty password.
    rewritten(connection, nullptr, out, &found);
    return found;
}

bool isReadableConnection(std::string_view connection)
{
    std::string out;
    return rewritten(connection, nullptr, out, nullptr);
}

void rememberServerPassword(const std::string& connection, const std::string& password)
{
    Remembered& r = remembered();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (password.empty())
        r.passwords.erase(connection);
    else
        r.passwords[connection] = password;
}

std::string withRememberedPassword(const std::string& connection)
{
    std::string password;
    {
        Remembered& r = remembered();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.passwords.find(connection);
        // The password is copied under the lock and the string rewritten after the lock is
        // released; an unknown string, or one libpq cannot read, comes back unchanged.
        if (it == r.passwords.end()) return connection;
        password = it->second;
    }
    std::string out;
    if (!rewritten(connection, &password, out, nullptr)) return connection;
    return out;
}
