// A process on a pseudo-terminal, driven as an operator would: type keys,
// read the screen until a text appears, wait for the exit status.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

class PtySession {
public:
    PtySession() = default;
    PtySession(const PtySession &) = delete;
    PtySession &operator=(const PtySession &) = delete;
    ~PtySession() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Runs `child` in a forked process whose standard input, output and error
    // are the terminal; the process ends when `child` returns.
    bool Start(const std::function<void()> &child) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            child();
            _exit(127);
        }
        return pid_ > 0;
    }

    pid_t pid() const { return pid_; }
    int master() const { return master_; }  // tcgetattr on it reads the terminal's settings
    const std::string &output() const { return output_; }

    bool Type(const std::string &keys) {
        return write(master_, keys.data(), keys.size()) == (ssize_t)keys.size();
    }

    // Reads until `needle` appears after the previous match; false on timeout
    // or when the terminal closed first.
    bool Expect(const std::string &needle, int timeoutSeconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        for (;;) {
            size_t at = output_.find(needle, mark_);
            if (at != std::string::npos) {
                mark_ = at + needle.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
        }
    }

    // The exit status; -1 when killed by a signal, -2 on timeout.
    int WaitExit(int timeoutSeconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            ReadSome(20);  // keep the terminal drained so the process never blocks on output
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -2;
    }

private:
    // False once the terminal has closed.
    bool ReadSome(int timeoutMs) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return true;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof(buf));
        if (n <= 0) return false;
        output_.append(buf, (size_t)n);
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t mark_ = 0;
};
