// String packages: the bytes parsed as an English and as a native-language
// ".str" file, as the text resources load them. A refusal is the parser's
// error text (or a clean Com_Error); the strings it stored are then looked up.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "filesystem/textor_ingame.h"
#include "filesystem/textor_interface.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartRuntime();
        Cvar_Get("sp_leet", "0", CVAR_ROM);
        Cvar_Get("tx_debug", "0", 0);
        Cvar_Get("tx_language", "english", 0);
    }
    if (size < 1) return 0;
    const bool decorate = data[0] & 1;
    const char *path = (data[0] & 2) ? "strings/german/fuzz.str" : "strings/english/fuzz.str";
    std::string text((const char *)data + 1, size - 1);
    fuzz::DataFile([&] {
        txState.package.Clear(false);
        txState.package.SetupNewFileParse(path, decorate);
        txState.package.ParseLines(text.data(), (int)text.size());
        TX_GetString("FUZZ_A");
        TX_GetString("FUZZ", "a");
        TX_GetFlags("FUZZ_A");
        for (int i = 0; i < TX_GetNumFlags() && i < 40; i++) TX_GetFlagMask(TX_GetFlagName(i));
    });
    txState.package.Clear(false);
    return 0;
}
