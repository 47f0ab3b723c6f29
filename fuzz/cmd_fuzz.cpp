// The tokenizer and text parsers, and the command buffer.
// Tokenizing and COM_Parse* see peer text (client commands, user info): no
// input may reach a Com_Error there. Command-buffer text comes from the
// console and configuration files; there a clean Com_Error is a refusal.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Every input starts from the cvar table Start() left: cvars an input made
// ("toggle", "cvarAdd" and their kin create them) are unset, and changed
// values and flags are put back, so nothing piles up over a long run.
struct SavedCvar {
    std::string name, value;
    uint32_t flags;
};
std::vector<SavedCvar> savedCvars;
std::set<std::string> savedNames;

void SaveCvars() {
    for (const cvar_s *v = cvarState.vars; v; v = v->next) {
        savedCvars.push_back({v->name, v->string, v->flags});
        savedNames.insert(v->name);
    }
}

void RestoreCvars() {
    for (cvar_s *v = cvarState.vars; v;) v = savedNames.count(v->name) ? v->next : Cvar_Unset(v);
    for (const SavedCvar &c : savedCvars) {
        cvar_s *v = Cvar_FindVar(c.name.c_str());
        if (!v) continue;
        if (strcmp(v->string, c.value.c_str()) || v->latchedString) Cvar_Set(c.name.c_str(), c.value.c_str());
        v->flags = c.flags;
    }
}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    fuzz::StartFilesystem();
    // Commands that create cvars would fill the fixed cvar table over a long
    // run (a fatal error by design); the buffer and the rest stay.
    for (const char *name : {"set", "sets", "setu", "seta", "cvar_restart", "unset"})
        Cmd_RemoveCommand(name);
    Cvar_Get("fz_a", "echo a; vstr fz_b", 0);
    Cvar_Get("fz_b", "wait; echo b", 0);
    Cvar_Get("fz_loop", "vstr fz_loop", 0);
    fuzz::BoundCommandLoops();
    SaveCvars();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Start();
    fuzz::Bytes in(data, size);
    const int op = in.Byte();
    // A peer's command text is one string of at most MAX_STRING_CHARS - 1.
    std::string text = in.Take(MAX_STRING_CHARS - 1);
    text = text.c_str();
    std::string rest = in.Rest();
    rest = rest.c_str();

    fuzz::PeerInput([&] {
        if (op & 1)
            Cmd_TokenizeStringIgnoreQuotes(text.c_str());
        else
            Cmd_TokenizeString(text.c_str());
        for (int i = -1; i <= Cmd_Argc(); i++) Cmd_Argv(i);
        Cmd_Args();
        Cmd_ArgsFrom(op & 7);
        Cmd_Cmd();
        char buffer[MAX_STRING_CHARS];
        Cmd_ArgvBuffer(op & 3, buffer, 1 + (op >> 3));
        Cmd_ArgsFromBuffer(1, buffer, sizeof(buffer));
        Cmd_Args_Sanitize(op & 0x40 ? 64 : MAX_CVAR_VALUE_STRING, "\n\r;", "  :");

        const char *p = text.c_str();
        for (int i = 0; i < MAX_STRING_CHARS && p && *p; i++) {
            const char *before = p;
            if (op & 2)
                COM_ParseExt(&p, (op & 4) ? ktrue : kfalse);
            else
                COM_Parse(&p);
            if (p == before) break;
        }
        p = text.c_str();
        int ival;
        float fval;
        vec4_t v4;
        COM_ParseInt(&p, &ival);
        COM_ParseFloat(&p, &fval);
        COM_ParseVec4(&p, &v4);
        std::string copy = text;
        COM_Compress(copy.data());
    });

    // Console text, at any length the buffer takes.
    fuzz::NewCommandBudget();
    fuzz::DataFile([&] {
        Cbuf_AddText(rest.c_str());
        Cbuf_AddText("\n");
        // A pending "wait" holds the rest for some frames.
        for (int i = 0; i < 8; i++) Cbuf_Execute();
        Cmd_ExecuteString(text.c_str());
    });
    RestoreCvars();
    return 0;
}
