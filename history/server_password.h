#pragma once
// The password of a PostgreSQL history server, kept out of the settings file and the log: the
// connection string is stored and shown without it, and a password the user types (in 采集设置,
// or inside the connection string) is kept in memory for this run only. Without one, libpq looks
// in ~/.pgpass (or the file PGPASSFILE names), as every PostgreSQL program does.

#include <string>
#include <string_view>

// The connection string with any password taken out, for logs and settings.
std::string withoutPassword(std::string_view connection);
// The password written inside the connection string; "" when there is none.
std::string passwordIn(std::string_view connection);
// False when libpq cannot read the connection string.
bool isReadableConnection(std::string_view connection);

// Keeps the password of the server (its connection string as stored) for the rest of this run;
// an empty one forgets it.
void rememberServerPassword(const std::string& connection, const std::string& password);
// The connection string with the password kept for it this run; as it is when none is kept.
std::string withRememberedPassword(const std::string& connection);
