// Runs the real server binary for process tests: a private data directory
// (fs_basepath) and home directory (fs_homepath) under a fresh temporary
// directory, optional standard input, captured standard output and error,
// and the exit status, with a time limit on every wait.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane_test {

// A temporary tree <tmp>/data/base and <tmp>/home/base, removed on
// destruction. The data directory starts with a one-line "mpdefault.cfg",
// which the server requires.
class ServerDirs {
public:
    ServerDirs();
    ~ServerDirs();
    ServerDirs(const ServerDirs &) = delete;
    ServerDirs &operator=(const ServerDirs &) = delete;

    const std::string &root() const { return root_; }
    std::string basePath() const { return root_ + "/data"; }
    std::string homePath() const { return root_ + "/home"; }

    // Files relative to the game directory "base" of either root.
    void writeBaseFile(const std::string &name, const std::string &text) const;
    void removeBaseFile(const std::string &name) const;
    void writeHomeFile(const std::string &name, const std::string &text) const;
    bool homeFileExists(const std::string &name) const;
    std::string readHomeFile(const std::string &name) const;

private:
    std::string root_;
};

struct ProcessResult {
    int exitCode = -1;   // the status passed to exit, -1 when killed by a signal
    int termSignal = 0;  // the signal that killed the process, 0 when it exited
    bool timedOut = false;
    std::string out;  // standard output
    std::string err;  // standard error (the console text)
};

// How the server's standard input is given: a pipe the test writes into,
// closed (as some supervisors start a service), or a connected stream socket
// (writeStdin writes into its other end).
enum class StdinMode { Pipe, Closed, Socket };

// The server binary, started with "+set fs_basepath <data> +set fs_homepath
// <home> +set net_port <free port>" in front of the given arguments and its
// standard input on a pipe. Arguments that set net_port themselves win. The
// server starts with every signal at its default action, as from a shell.
class ServerProcess {
public:
    ServerProcess(const ServerDirs &dirs, const std::vector<std::string> &args,
                  StdinMode stdinMode = StdinMode::Pipe);
    int port() const { return port_; }  // the net_port passed on
    ~ServerProcess();  // kills the process when it still runs
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    pid_t pid() const { return pid_; }
    void writeStdin(const std::string &text);
    void closeStdin();
    // Closes the reading ends of standard output and error, as a reader that
    // went away does; the server's later prints fail.
    void closeOutput();
    void sendSignal(int signal);
    // Reads output until standard error contains the text; false on timeout
    // or when the process ended first.
    bool waitForErr(const std::string &text, int timeoutMs = 20000);
    const std::string &errSoFar() const { return result_.err; }
    // Waits for the end; on timeout kills the process and sets timedOut.
    ProcessResult wait(int timeoutMs = 30000);

private:
    bool pump(int timeoutMs);  // reads what is available; false once both pipes closed
    pid_t pid_ = -1;
    int port_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool exited_ = false;
    ProcessResult result_;
};

// Starts the server, writes the text to its standard input, closes it and
// waits for the end.
ProcessResult RunServer(const ServerDirs &dirs, const std::vector<std::string> &args,
                        const std::string &stdinText = "", int timeoutMs = 30000);

// A UDP port on 127.0.0.1 that was free a moment ago (bound to port 0 and
// read back), to pass as net_port.
int FreeUdpPort();

}  // namespace corvane_test
