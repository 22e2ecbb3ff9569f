#include "tests/history/postgres_cluster.h"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <libpq-fe.h>

namespace {

// The newest installed server's programs.
std::string serverBinDir()
{
    glob_t found{};
    std::string dir;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        dir = found.gl_pathv[found.gl_pathc - 1];
        dir.resize(dir.size() - std::string("/initdb").size());
    }
    globfree(&found);
    return dir;
}

}  // namespace

PostgresCluster::PostgresCluster()
{
    binDir_ = serverBinDir();
    if (binDir_.empty()) {
        problem_ = "no PostgreSQL server installed (Debian package postgresql)";
        return;
    }
    char folder[] = "/tmp/jc-pg-XXXXXX";
    if (!mkdtemp(folder)) {
        problem_ = "mkdtemp failed";
        return;
    }
    folder_ = folder;
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(folder, pw->pw_uid, pw->pw_gid) != 0) {
            problem_ = "no postgres user to run the server as";
            return;
        }
        asUser_ = "runuser -u postgres -- ";
    }
    if (!runTool("initdb -D " + folder_ +
                 "/data -U jc --auth=trust -E UTF8 --locale=C.UTF-8 -N "
                 "> " +
                 folder_ + "/initdb.log 2>&1")) {
        problem_ = "initdb failed (see " + folder_ + "/initdb.log)";
        return;
    }
    running_ = runTool("pg_ctl -D " + folder_ + "/data -w -t 20 -l " + folder_ + "/server.log -o \"-k " + folder_ +
                       " -c listen_addresses='' -c fsync=off -c full_page_writes=off\" start "
                       "> /dev/null 2>&1");
    if (!running_) problem_ = "pg_ctl start failed (see " + folder_ + "/server.log)";
}

PostgresCluster::~PostgresCluster()
{
    if (running_) runTool("pg_ctl -D " + folder_ + "/data -m immediate stop > /dev/null 2>&1");
    if (!folder_.empty() && folder_.rfind("/tmp/jc-pg-", 0) == 0) std::system(("rm -rf " + folder_).c_str());
}

bool PostgresCluster::runTool(const std::string& commandLine)
{
    const std::string command = asUser_ + binDir_ + "/" + commandLine;
    return std::system(command.c_str()) == 0;
}

std::string PostgresCluster::maintenance() const
{
    return "host=" + folder_ + " user=jc dbname=postgres";
}

std::string PostgresCluster::database(const std::string& name)
{
    PGconn* conn = PQconnectdb(maintenance().c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
        const std::string create = "CREATE DATABASE " + name;
        PQclear(PQexec(conn, create.c_str()));  // fails harmlessly when it exists
    }
    PQfinish(conn);
    return "host=" + folder_ + " user=jc dbname=" + name;
}
