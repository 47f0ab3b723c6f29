// Signals, the platform printer and the exit path.
#include "platform/sys_process.h"
#include "common/common.h"
#include "platform/sys_public.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

static volatile sig_atomic_t signalcaught;    // a signal shutdown has begun or is due
static volatile sig_atomic_t pendingSignal;   // a stop signal waiting for the frame loop

// Writes prefix, the signal number and ", exiting...\n" to standard error
// with nothing but write(): callable from a signal handler.
static void Sys_WriteSignalMessage(const char *prefix, int signal) {
    char text[96];
    size_t n = 0;
    for (const char *p = prefix; *p && n < 64; p++) text[n++] = *p;
    char digits[12];
    int d = 0;
    unsigned value = signal < 0 ? 0u : (unsigned)signal;
    do {
        digits[d++] = (char)('0' + value % 10);
        value /= 10;
    } while (value && d < (int)sizeof(digits));
    while (d > 0) text[n++] = digits[--d];
    for (const char *p = ", exiting...\n"; *p; p++) text[n++] = *p;
    if (write(STDERR_FILENO, text, n) < 0) {
    }
}

// The exit of a signal that cannot wait for the frame loop: the handler may
// have interrupted anything (free, a level start, the game module), so only
// async-signal-safe calls run: the terminal settings restored, the message
// written, _exit(2). No shutdown runs inside a handler.
[[noreturn]] static void Sys_SignalExitNow(const char *prefix, int signal) {
    Sys_WriteSignalMessage(prefix, signal);
    CON_Shutdown();
    _exit(2);
}

[[noreturn]] static void Sys_SignalShutdown(int signal) {
    Com_ShutdownServer(va("Received signal %d", signal));
    Sys_Exit(2);
}

void Sys_SigHandler(int signal) {
    // A signal during the signal shutdown never re-enters it.
    if (signalcaught) Sys_SignalExitNow("DOUBLE SIGNAL FAULT: Received signal ", signal);
    signalcaught = 1;
    if (signal == SIGHUP || signal == SIGQUIT || signal == SIGTERM || signal == SIGINT) {
        pendingSignal = signal;
        return;
    }
    // SIGTRAP, SIGABRT and SIGBUS: returning would re-run the fault or let
    // abort() end the process.
    Sys_SignalExitNow("Received signal ", signal);
}

void Sys_HandlePendingSignal(void) {
    int signal = pendingSignal;
    if (signal) Sys_SignalShutdown(signal);
}

void Sys_OpenStandardDescriptors(void) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free descriptor, which is this one.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
}

void Sys_PlatformInit(void) {
    const char *term = getenv("TERM");
    signal(SIGHUP, Sys_SigHandler);
    signal(SIGQUIT, Sys_SigHandler);
    signal(SIGTRAP, Sys_SigHandler);
    signal(SIGABRT, Sys_SigHandler);
    signal(SIGBUS, Sys_SigHandler);
    // A service manager's stop and Ctrl-C get the same orderly shutdown.
    signal(SIGTERM, Sys_SigHandler);
    signal(SIGINT, Sys_SigHandler);
    // Output into a pipe whose reader went away fails instead of killing
    // the process; the failed write is dropped.
    signal(SIGPIPE, SIG_IGN);
    // A write past a file-size limit fails (and is reported) instead of
    // killing the process halfway through rewriting a file.
    signal(SIGXFSZ, SIG_IGN);
    comState.stdinIsATTY = (isatty(STDIN_FILENO) && !(term && (!strcmp(term, "raw") || !strcmp(term, "dumb"))))
                      ? ktrue
                      : kfalse;
}

void Sys_PlatformExit(void) {}

// The platform printer: a leading "[skipnotify]" and then a leading "*" mean
// something only to a client's notify area, so they never reach the terminal.
void Sys_Print(const char *msg) {
    static const char skipNotify[] = "[skipnotify]";
    if (!strncmp(msg, skipNotify, sizeof(skipNotify) - 1)) msg += sizeof(skipNotify) - 1;
    if (*msg == '*') msg++;
    ConsoleLogAppend(msg);
    CON_Print(msg);
}

void Sys_Error(const char *error, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, error);
    vsnprintf(text, sizeof(text), error, ap);
    va_end(ap);
    Sys_Print(text);
    // The exit path prints the zone summary; keep it off the error's line.
    size_t len = strlen(text);
    if (!len || text[len - 1] != '\n') Sys_Print("\n");
    Sys_Exit(3);
}

static void (*sys_networkShutdown)(void);

void Sys_SetNetworkShutdown(void (*shutdown)(void)) { sys_networkShutdown = shutdown; }

void Sys_Exit(int exitCode) {
    IN_Shutdown();
    if (sys_networkShutdown) sys_networkShutdown();
    Sys_PlatformExit();
    Com_ShutdownHunkMemory();
    Com_ShutdownZoneMemory();
    CON_Shutdown();
    exit(exitCode);
}

void Sys_Quit(void) { Sys_Exit(0); }
