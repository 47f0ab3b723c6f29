/*
 * Starts a server as a child process with its standard streams redirected to the test, and gathers
 * its output until it ends. ServerDirs supplies the directory tree passed on the command line and
 * has to outlive the process that uses it. Reading happens only inside pump, which waitForErr and
 * wait call in a loop against a deadline, so output collects in result_ only while one of them
 * runs. Once wait has reaped the child, exited_ keeps later calls from signalling its process id.
 */
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane_test {

namespace fs = std::filesystem;

namespace {

// Creates missing parent directories, so a name may contain subdirectories.
void WriteFile(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path);
}

using Clock = std::chrono::steady_clock;

// Clamped to 0 because poll takes a negative timeout as waiting forever.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? (int)left : 0;
}

}  // namespace

ServerDirs::ServerDirs() {
    std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    fs::create_directories(basePath() + "/base");
    fs::create_directories(homePath() + "/base");
    writeBaseFile("mpdefault.cfg", "// defaults of the test data\n");
}

ServerDirs::~ServerDirs() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void ServerDirs::writeBaseFile(const std::string &name, const std::string &text) const {
    WriteFile(basePath() + "/base/" + name, text);
}

void ServerDirs::removeBaseFile(const std::string &name) const { fs::remove(basePath() + "/base/" + name); }

void ServerDirs::writeHomeFile(const std::string &name, const std::string &text) const {
    WriteFile(homePath() + "/base/" + name, text);
}

bool ServerDirs::homeFileExists(const std::string &name) const {
    return fs::exists(homePath() + "/base/" + name);
}

// A file that cannot be opened reads as an empty string; homeFileExists tells the two apart.
std::string ServerDirs::readHomeFile(const std::string &name) const {
    std::ifstream f(homePath() + "/base/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

ServerProcess::ServerProcess(const ServerDirs &dirs, const std::vector<std::string> &args, StdinMode stdinMode) {
    port_ = FreeUdpPort();
    // benchmarks may run another build's server side by side with this one
    const char *binary = getenv("CORVANE_BENCH_SERVER");
    std::vector<std::string> argv = {binary && *binary ? binary : CORVANE_SERVER_BINARY, "+set", "fs_basepath", dirs.basePath(),
                                     "+set", "fs_homepath", dirs.homePath(),
                                     "+set", "net_port", std::to_string(port_)};
    argv.insert(argv.end(), args.begin(), args.end());

    int inPipe[2], outPipe[2], errPipe[2];
    // Both calls return 0 on success and fill two descriptors. The child takes end 0 and the test
    // writes to end 1, so the rest of the code is the same for a pipe and a socket pair.
    if (stdinMode == StdinMode::Socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, inPipe) : pipe(inPipe))
        throw std::runtime_error("pipe failed");
    if (pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(inPipe[0], STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The duplicates on 0, 1 and 2 remain. If the child kept inPipe[1], it would hold its own
        // input open and never see the end of it.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (stdinMode == StdinMode::Closed) close(STDIN_FILENO);
        // An ignored signal stays ignored across execv, and an earlier ServerProcess may have set
        // SIGPIPE to be ignored in the test.
        signal(SIGPIPE, SIG_DFL);  // the test's own setting is not the server's
        std::vector<char *> cargv;
        for (std::string &a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        setenv("TERM", "dumb", 1);
        execv(cargv[0], cargv.data());
        // Reached only when execv fails; the test then sees exit code 127. _exit skips the exit
        // handlers and stream buffers copied from the parent.
        _exit(127);
    }
    // The parent gives up the child's ends. While it held a writing end of the output pipes, read
    // would never report end of file and pump would never close them.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    err_ = errPipe[0];
    signal(SIGPIPE, SIG_IGN);  // a server that already ended must not kill the test
}

ServerProcess::~ServerProcess() {
    if (!exited_ && pid_ > 0) {
        // The waitpid after the kill reaps the child, so no zombie is left behind.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

// Loops because write may accept only part of the text. Any error other than an interruption ends
// it silently, such as EPIPE after the server has gone.
void ServerProcess::writeStdin(const std::string &text) {
    if (in_ < 0) return;
    const char *p = text.data();
    size_t left = text.size();
    while (left) {
        ssize_t n = write(in_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= (size_t)n;
    }
}

void ServerProcess::closeStdin() {
    if (in_ >= 0) close(in_);
    // The -1 makes a second call, a later writeStdin and the destructor skip the descriptor.
    in_ = -1;
}

void ServerProcess::closeOutput() {
    for (int *fd : {&out_, &err_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void ServerProcess::sendSignal(int sig) {
    if (!exited_) kill(pid_, sig);
}

// Waits for either stream and does at most one read of up to 4096 bytes from each. A timeout also
// returns true; false means both were already closed on entry, so callers must check their own
// deadline.
bool ServerProcess::pump(int timeoutMs) {
    struct pollfd fds[2];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (!n) return false;
    if (poll(fds, (nfds_t)n, timeoutMs) <= 0) return true;
    for (int i = 0; i < n; i++) {
        // A closed pipe may report POLLHUP without POLLIN, and the read is still needed to see the
        // end of file.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t got = read(fds[i].fd, buf, sizeof(buf));
        std::string &into = fds[i].fd == out_ ? result_.out : result_.err;
        if (got > 0) {
            into.append(buf, (size_t)got);
        } else if (got == 0 || errno != EINTR) {
            int &fd = fds[i].fd == out_ ? out_ : err_;
            close(fd);
            fd = -1;
        }
    }
    return true;
}

// Searches everything collected so far, so text that arrived before the call matches at once.
// Standard output is read as well, which keeps the server from blocking on a full pipe.
bool ServerProcess::waitForErr(const std::string &text, int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result_.err.find(text) == std::string::npos) {
        int left = RemainingMs(deadline);
        if (!left || !pump(left)) return result_.err.find(text) != std::string::npos;
    }
    return true;
}

ProcessResult ServerProcess::wait(int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Output is drained before waiting for the exit, because a server blocked on a full pipe could
    // not end. The loop stops when both streams close or time runs out.
    while (RemainingMs(deadline) && pump(RemainingMs(deadline))) {
    }
    int status = 0;
    for (;;) {
        // Closed streams do not prove that the process has ended, so its status is polled every 5
        // ms until the same deadline, then it is killed.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (!RemainingMs(deadline)) {
            result_.timedOut = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(5000);
    }
    exited_ = true;
    // Collects what was still in the pipes when the process ended, including output written before
    // a kill.
    while (pump(0) && (out_ >= 0 || err_ >= 0)) {
    }
    // Only one of the two applies; the other field keeps its default, -1 or 0.
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.termSignal = WTERMSIG(status);
    return result_;
}

ProcessResult RunServer(const ServerDirs &dirs, const std::vector<std::string> &args, const std::string &stdinText,
                        int timeoutMs) {
    ServerProcess server(dirs, args);
    server.writeStdin(stdinText);
    // Closing the input gives the server an end of file after the text.
    server.closeStdin();
    return server.wait(timeoutMs);
}

// Returns -1 when no socket or port can be had. The socket is closed before returning so that the
// server can bind the port itself.
int FreeUdpPort() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = -1;
    if (!bind(s, (sockaddr *)&addr, sizeof(addr)) && !getsockname(s, (sockaddr *)&addr, &len))
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

}  // namespace corvane_test
