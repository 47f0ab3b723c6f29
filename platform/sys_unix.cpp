// Unix platform layer: clock, random bytes, identity, directory listings,
// paths, processor affinity, sleeping and the ANSI colour printer.
#include "platform/sys_public.h"
#include "common/common.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>


// ---------------------------------------------------------------- clock

static int sys_timeBase;   // second of the first clock reading, 0 until then
static int sys_msecBase;   // milliseconds of the second reading
static bool sys_haveMsecBase;
static int curtime;

// The monotonic clock: a wall-clock step (a time server, an operator's
// date) never stretches or stalls a frame.
static void Sys_ReadClock(int64_t *sec, int *usec) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *sec = ts.tv_sec;
    *usec = (int)(ts.tv_nsec / 1000);
}

int Sys_Milliseconds(bool baseTime) {
    int64_t sec;
    int usec;
    Sys_ReadClock(&sec, &usec);
    if (!sys_timeBase) {
        sys_timeBase = (int)sec;
        return usec / 1000;
    }
    // Unsigned arithmetic: the count wraps after about 24.8 days, which must
    // stay defined behaviour.
    uint32_t t = (uint32_t)(sec - sys_timeBase) * 1000u + (uint32_t)(usec / 1000);
    if (!sys_haveMsecBase) {
        sys_msecBase = (int)t;
        sys_haveMsecBase = true;
    }
    if (!baseTime) t -= (uint32_t)sys_msecBase;
    curtime = (int)t;
    return curtime;
}

int Sys_MicrosecondsUntil(int msec) {
    int64_t sec;
    int usec;
    Sys_ReadClock(&sec, &usec);
    if (!sys_timeBase || !sys_haveMsecBase) Sys_Milliseconds(false);
    const uint32_t now = (uint32_t)(sec - sys_timeBase) * 1000u + (uint32_t)(usec / 1000) - (uint32_t)sys_msecBase;
    const int ahead = (int)((uint32_t)msec - now);  // whole milliseconds still to start
    if (ahead <= 0) return 0;
    const int64_t wait = (int64_t)ahead * 1000 - usec % 1000;
    return wait > INT_MAX ? INT_MAX : (int)wait;
}

int Sys_Milliseconds2(void) { return Sys_Milliseconds(false); }

// ---------------------------------------------------------------- identity and randomness

// Succeeds only when every requested byte was read: callers seed generators
// and draw the challenge key from the buffer, so a short read is a failure.
kboolean Sys_RandomBytes(byte *string, int len) {
    if (len < 0) return kfalse;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kfalse;
    int got = 0;
    while (got < len) {
        ssize_t n = read(fd, string + got, (size_t)(len - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (int)n;
    }
    close(fd);
    return got == len ? ktrue : kfalse;
}

const char *Sys_GetCurrentUser(void) {
    struct passwd *p = getpwuid(getuid());
    if (!p || !p->pw_name || !p->pw_name[0]) return "player";
    return p->pw_name;
}

// ---------------------------------------------------------------- listings

#define MAX_FOUND_FILES 0x1000  // listings hold at most MAX_FOUND_FILES - 1 names

static char **Sys_CopyList(char **list, int count, int *numfiles) {
    *numfiles = count;
    if (!count) return nullptr;
    char **out = (char **)Z_Malloc((count + 1) * (int)sizeof(char *), TAG_LISTFILES, kfalse);
    for (int i = 0; i < count; i++) out[i] = list[i];
    out[count] = nullptr;
    return out;
}

// Lists base/subdirs recursively; every name whose "subdirs/name" form
// matches the filter (case-insensitively) is added, directories included.
static void Sys_ListFilteredFiles(const char *basedir, const char *subdirs, const char *filter,
                                  char **list, int *numfiles) {
    if (*numfiles >= MAX_FOUND_FILES - 1) return;
    char search[MAX_OSPATH];
    if (subdirs[0]) Com_sprintf(search, sizeof(search), "%s/%s", basedir, subdirs);
    else Com_sprintf(search, sizeof(search), "%s", basedir);
    DIR *fdir = opendir(search);
    if (!fdir) return;
    struct dirent *d;
    while ((d = readdir(fdir)) != nullptr) {
        char filename[MAX_OSPATH];
        struct stat st;
        Com_sprintf(filename, sizeof(filename), "%s/%s", search, d->d_name);
        if (stat(filename, &st) == -1) continue;
        if (S_ISDIR(st.st_mode) && strcmp(d->d_name, ".") && strcmp(d->d_name, "..")) {
            char newsubdirs[MAX_OSPATH];
            if (subdirs[0]) Com_sprintf(newsubdirs, sizeof(newsubdirs), "%s/%s", subdirs, d->d_name);
            else Com_sprintf(newsubdirs, sizeof(newsubdirs), "%s", d->d_name);
            Sys_ListFilteredFiles(basedir, newsubdirs, filter, list, numfiles);
        }
        if (*numfiles >= MAX_FOUND_FILES - 1) break;
        Com_sprintf(filename, sizeof(filename), "%s/%s", subdirs, d->d_name);
        if (!Com_FilterPath(filter, filename, kfalse)) continue;
        list[(*numfiles)++] = CopyString(filename);
    }
    closedir(fdir);
}

char **Sys_ListFiles(const char *directory, const char *extension, const char *filter,
                     int *numfiles, kboolean wantsubs) {
    static char *list[MAX_FOUND_FILES];
    int nfiles = 0;

    if (filter) {
        Sys_ListFilteredFiles(directory, "", filter, list, &nfiles);
        return Sys_CopyList(list, nfiles, numfiles);
    }

    if (!extension) extension = "";
    bool dironly = wantsubs != 0;
    if (extension[0] == '/' && extension[1] == 0) {
        extension = "";
        dironly = true;
    }
    size_t extLen = strlen(extension);

    DIR *fdir = opendir(directory);
    if (!fdir) {
        *numfiles = 0;
        return nullptr;
    }
    struct dirent *d;
    while ((d = readdir(fdir)) != nullptr) {
        char search[MAX_OSPATH];
        struct stat st;
        Com_sprintf(search, sizeof(search), "%s/%s", directory, d->d_name);
        if (stat(search, &st) == -1) continue;
        if (dironly != S_ISDIR(st.st_mode)) continue;
        if (extLen) {
            size_t len = strlen(d->d_name);
            if (len < extLen || K_stricmp(d->d_name + len - extLen, extension)) continue;
        }
        if (nfiles == MAX_FOUND_FILES - 1) break;
        list[nfiles++] = CopyString(d->d_name);
    }
    closedir(fdir);
    return Sys_CopyList(list, nfiles, numfiles);
}

void Sys_FreeFileList(char **list) {
    if (!list) return;
    for (int i = 0; list[i]; i++) Z_Free(list[i]);
    Z_Free(list);
}

// ---------------------------------------------------------------- paths

kboolean Sys_Mkdir(const char *path) {
    if (mkdir(path, 0750) == 0) return ktrue;
    return errno == EEXIST ? ktrue : kfalse;
}

char *Sys_Cwd(void) {
    static char cwd[MAX_OSPATH];
    if (!getcwd(cwd, sizeof(cwd) - 1)) cwd[0] = 0;
    cwd[MAX_OSPATH - 1] = 0;
    return cwd;
}

kboolean Sys_PathCmp(const char *path1, const char *path2) {
    char *r1 = realpath(path1, nullptr);
    char *r2 = realpath(path2, nullptr);
    kboolean same = (r1 && r2 && !K_stricmp(r1, r2)) ? ktrue : kfalse;
    free(r1);
    free(r2);
    return same;
}

// Fixed by its first successful build: `com_homepath` must be set on the
// command line before the filesystem first asks.
const char *Sys_DefaultHomePath(void) {
    static char homePath[MAX_OSPATH];
    if (homePath[0]) return homePath;
    const char *p;
    if ((p = getenv("XDG_DATA_HOME")) != nullptr) {
        Com_sprintf(homePath, sizeof(homePath), "%s%c", p, '/');
    } else if ((p = getenv("HOME")) != nullptr) {
        Com_sprintf(homePath, sizeof(homePath), "%s%c.local%cshare%c", p, '/', '/', '/');
    } else {
        return "";
    }
    if (comCvars.homepath && comCvars.homepath->string && comCvars.homepath->string[0])
        K_strcat(homePath, sizeof(homePath), comCvars.homepath->string);
    else
        K_strcat(homePath, sizeof(homePath), "corvane");
    return homePath;
}

static char binaryPath[MAX_OSPATH];
static char installPath[MAX_OSPATH];

void Sys_SetBinaryPath(const char *path) { K_strncpyz(binaryPath, path, sizeof(binaryPath)); }
const char *Sys_BinaryPath(void) { return binaryPath; }
void Sys_SetDefaultInstallPath(const char *path) { K_strncpyz(installPath, path, sizeof(installPath)); }
const char *Sys_DefaultInstallPath(void) { return installPath[0] ? installPath : Sys_Cwd(); }
const char *Sys_DefaultAppPath(void) { return Sys_BinaryPath(); }

// POSIX basename and dirname: they may modify their argument.
const char *Sys_Basename(char *path) { return basename(path); }
const char *Sys_Dirname(char *path) { return dirname(path); }

int Sys_FileTime(const char *path) {
    struct stat buf;
    if (stat(path, &buf) == -1) return -1;
    return (int)buf.st_mtime;
}

// ---------------------------------------------------------------- process

void Sys_Init(void) {
    Cvar_Get("arch", "linux i386", CVAR_ROM);
    Cvar_Get("username", Sys_GetCurrentUser(), CVAR_ROM);
    Cvar_Get("com_unfocused", "0", CVAR_ROM);
    comState.minimized = Cvar_Get("com_minimized", "0", CVAR_ROM)->integer;
    Cvar_Get("com_maxfps", "125", CVAR_ARCHIVE, "Maximum frames per second");
    Cvar_Get("com_maxfpsUnfocused", "0", CVAR_ARCHIVE);
    Cvar_Get("com_maxfpsMinimized", "50", CVAR_ARCHIVE);
    Cmd_AddCommand("in_restart", IN_Restart);
}

// `com_affinity` is a hexadecimal mask of processors 0 to 63 (processors 64
// and above can only be selected by the mask 0, which means all of them);
// a value that is not hexadecimal selects the first processor only.
void Sys_SetProcessorAffinity(void) {
    const char *text = Cvar_VariableString("com_affinity");
    unsigned long long mask;
    if (sscanf(text, "%llX", &mask) != 1) mask = 1;

    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1) online = 1;
    if (online > CPU_SETSIZE) online = CPU_SETSIZE;

    cpu_set_t set;
    CPU_ZERO(&set);
    for (long i = 0; i < online; i++) {
        if (mask == 0 || (i < 64 && (mask >> i) & 1)) CPU_SET((int)i, &set);
    }
    sched_setaffinity(0, sizeof(set), &set);  // a refusal leaves the affinity as it was
}

void Sys_Sleep(int msec) {
    if (msec == 0) return;
    if (comState.stdinIsATTY) {
        // Typed input ends the wait early.
        fd_set fdset;
        FD_ZERO(&fdset);
        FD_SET(STDIN_FILENO, &fdset);
        if (msec < 0) {
            select(STDIN_FILENO + 1, &fdset, nullptr, nullptr, nullptr);
        } else {
            struct timeval timeout;
            timeout.tv_sec = msec / 1000;
            timeout.tv_usec = (msec % 1000) * 1000;
            select(STDIN_FILENO + 1, &fdset, nullptr, nullptr, &timeout);
        }
    } else {
        usleep(msec < 0 ? 10 * 1000 : (useconds_t)msec * 1000);
    }
}

void Sys_WriteFully(int fd, const void *data, size_t length) {
    const char *p = (const char *)data;
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n > 0) {
            p += n;
            length -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd pfd = {fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
        } else {
            return;  // closed or broken output: nothing more can be shown
        }
    }
}

// ANSI foreground code for each colour digit.
static const int sys_ansiColors[10] = {30, 31, 32, 33, 34, 36, 35, 0, 33, 30};

void Sys_AnsiColorPrint(const char *msg) {
    static char buffer[MAX_STRING_CHARS * 4];
    int length = 0;
    while (*msg) {
        if (K_IsColorString(msg) || *msg == '\n') {
            if (length > 0) {
                Sys_WriteFully(STDERR_FILENO, buffer, (size_t)length);
                length = 0;
            }
            if (*msg == '\n') {
                Sys_WriteFully(STDERR_FILENO, "\033[0m\n", 5);
                msg++;
            } else {
                char escape[16];
                int n = Com_sprintf(escape, sizeof(escape), "\033[%dm", sys_ansiColors[msg[1] - '0']);
                Sys_WriteFully(STDERR_FILENO, escape, (size_t)n);
                msg += 2;
            }
        } else {
            if (length >= (int)sizeof(buffer) - 1) {
                // Longer than any printed message: write what fits, drop the rest.
                Sys_WriteFully(STDERR_FILENO, buffer, (size_t)length);
                return;
            }
            buffer[length++] = *msg++;
        }
    }
    if (length > 0) Sys_WriteFully(STDERR_FILENO, buffer, (size_t)length);
}

char *Sys_ConsoleInput(void) { return CON_Input(); }
char *Sys_GetClipboardData(void) { return nullptr; }
kboolean Sys_LowPhysicalMemory(void) { return kfalse; }
