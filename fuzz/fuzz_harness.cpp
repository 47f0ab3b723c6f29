/*
 * Builds a small engine once per process and keeps it usable from one input to the next. Runtime
 * start-up comes first, then a filesystem over a temporary directory into which each input is
 * written as a game file. Looping console commands are wrapped to draw on one shared budget,
 * renewed for each input. Caught errors either have their state cleared so the run goes on, or end
 * the process with a message.
 */
#include "fuzz/fuzz_harness.h"

#include "common/common.h"
#include "filesystem/files.h"
#include "network/msg.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Being empty also means that StartFilesystem has not run yet.
std::string g_baseDir;
}  // namespace

namespace fuzz {

void StartRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    Com_InitZoneMemory();
    Cvar_Init();
    Cbuf_Init();
    Cmd_Init();
    Quiet();
}

// The redirect outlives this call, so its buffer is static; the flush handler throws the text
// away.
void Quiet() {
    if (getenv("CORVANE_FUZZ_VERBOSE")) return;
    static char sink[4096];
    Com_BeginRedirect(sink, sizeof(sink), [](char *) {});
}

// Opening with "wb" truncates, so a shorter input leaves no tail of the one before. Size 0 gives
// an empty file.
static void WriteFile(const std::string &path, const void *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        abort();
    }
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

void StartFilesystem() {
    StartRuntime();
    if (!g_baseDir.empty()) return;
    // mkdtemp fills in the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/corvane-fuzz-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) {
        perror("mkdtemp");
        abort();
    }
    g_baseDir = dir;
    mkdir((g_baseDir + "/base").c_str(), 0755);
    mkdir((g_baseDir + "/base/maps").c_str(), 0755);
    WriteFile(g_baseDir + "/base/mpdefault.cfg", "//\n", 3);
    // The paths must be set before FS_InitFilesystem, which builds its search paths from them.
    Cvar_Get("fs_basepath", g_baseDir.c_str(), CVAR_INIT);
    Cvar_Get("fs_homepath", g_baseDir.c_str(), CVAR_INIT);
    Cvar_Get("fs_cdpath", "", CVAR_INIT);
    FS_InitFilesystem();
    // The directory goes with the process.
    static struct Remover {
        // Statics are destroyed in reverse order, so g_baseDir, built earlier, is still valid
        // here.
        ~Remover() {
            if (!g_baseDir.empty()) {
                std::string cmd = "rm -rf '" + g_baseDir + "'";
                if (system(cmd.c_str())) {
                }
            }
        }
    } remover;
}

namespace {
int g_commandBudget;
xcommand_t g_exec, g_execq, g_vstr;

// The count drops before the handler runs, so nested calls see it and an error thrown out of the
// handler still costs one. With 64 to spend, the 65th call does nothing.
void Bounded(xcommand_t real) {
    if (g_commandBudget <= 0) return;
    g_commandBudget--;
    real();
}
}  // namespace

// A second pass would store the wrappers as the real handlers, and they would then call themselves
// until the budget ran out. The three commands must already be registered, as their lookups are
// used unchecked.
void BoundCommandLoops() {
    static bool done = false;
    if (done) return;
    done = true;
    g_exec = Cmd_FindCommand("exec")->function;
    g_execq = Cmd_FindCommand("execq")->function;
    g_vstr = Cmd_FindCommand("vstr")->function;
    for (const char *name : {"exec", "execq", "vstr"}) Cmd_RemoveCommand(name);
    Cmd_AddCommand("exec", [] { Bounded(g_exec); });
    Cmd_AddCommand("execq", [] { Bounded(g_execq); });
    Cmd_AddCommand("vstr", [] { Bounded(g_vstr); });
}

void NewCommandBudget() {
    Cbuf_Init();
    g_commandBudget = 64;
}

const std::string &BaseDir() { return g_baseDir; }

void WriteGameFile(const std::string &qpath, const void *data, size_t size) {
    WriteFile(g_baseDir + "/base/" + qpath, data, size);
}

int StartMessages() {
    StartRuntime();
    MSG_initHuffman();
    return 0;
}

// Com_Error makes the fifth error within 100 ms fatal, which a fuzzer
// refusing thousands of files a second would hit at once: each caught
// refusal ends the burst.
void ClearCaughtError() {
    comState.errorEntered = 0;
    Com_ResetErrorRepeats();
}

void PeerError(int code) {
    fprintf(stderr, "==fuzz== Com_Error (code %d) reached from peer input: %s\n", code,
            comState.errorMessage);
    abort();
}

}  // namespace fuzz
