#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb in a temporary folder, the server
// listening only on a Unix socket in that folder, trust authentication, stopped and deleted
// when the object goes. As root (CI), the server runs as the postgres user, since PostgreSQL
// refuses to run as root.

#include <string>

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool running() const { return running_; }
    // Why it did not start.
    const std::string& problem() const { return problem_; }
    // A connection string to a fresh database of its own (created on the first call of a name).
    std::string database(const std::string& name);
    // The connection string of the maintenance database.
    std::string maintenance() const;

private:
    // Runs a PostgreSQL program (as the server's user); true when it exited with 0.
    bool runTool(const std::string& commandLine);

    std::string folder_;
    std::string binDir_;
    std::string asUser_;  // "runuser -u postgres -- " when root
    bool running_ = false;
    std::string problem_;
};
