// Configuration files: the bytes as a file in the game directory, executed
// through "exec" as start-up and map configurations are. A clean Com_Error is
// a refusal; the file may exec itself and other files (bounded).
#include "fuzz/fuzz_harness.h"
#include "common/common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartFilesystem();
        for (const char *name : {"set", "sets", "setu", "seta", "cvar_restart", "unset"})
            Cmd_RemoveCommand(name);
        fuzz::BoundCommandLoops();
        static const char other[] = "echo other\nexec fuzz\n";
        fuzz::WriteGameFile("other.cfg", other, sizeof(other) - 1);
    }
    fuzz::WriteGameFile("fuzz.cfg", data, size);
    fuzz::NewCommandBudget();
    fuzz::DataFile([&] {
        Cbuf_ExecuteText(EXEC_NOW, "exec fuzz.cfg");
        for (int i = 0; i < 8; i++) Cbuf_Execute();
    });
    return 0;
}
