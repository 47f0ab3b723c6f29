// Shader-script text (never loaded on this server; a skin path of a full
// start-up would reach it): the input is the script text, and every shader
// name standing before a "{" in it is looked up and parsed, with the
// registration and remap entry points. The only error allowed is the
// fifth-tcMod drop error the script language defines: the model system's
// error entry (import slot 1, fatal on this server) is replaced by one that
// throws the code, and any other error fails the run.
#include "fuzz/fuzz_harness.h"
#include "models/tr_local.h"
#include "server/server.h"
#include "tests/support/server_runtime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char errorText[256];

void ThrowError(int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(errorText, sizeof(errorText), fmt, ap);
    va_end(ap);
    throw code;
}

// Up to 8 names that stand before an opening brace.
std::vector<std::string> ShaderNames(const char *text) {
    std::vector<std::string> names;
    std::string last;
    const char *p = text;
    while (p && names.size() < 8) {
        const char *token = COM_ParseExt(&p, ktrue);
        if (!token[0]) break;
        if (!strcmp(token, "{")) {
            if (!last.empty()) names.push_back(last);
            SkipBracedSection(&p, 1);
            last.clear();
        } else {
            last = token;
        }
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartFilesystem();
        corvane_test::StartServerCore();
        fuzz::Quiet();
        ri->Error = ThrowError;
    }
    std::string text((const char *)data, size);
    re->RegisterMedia_LevelLoadBegin("fuzz", eForceReload_NOTHING);
    Hunk_Clear();
    re->InitSkins();
    re->InitShaders(ktrue);
    re->SVModelInit();
    R_SetShaderText(text.c_str());
    const std::vector<std::string> names = ShaderNames(text.c_str());
    try {
        for (const std::string &name : names) {
            RE_RegisterShader(name.c_str());
            const int lightmaps[4] = {0, -1, -1, -1};
            RE_RegisterShaderLightMap(name.c_str(), lightmaps, stylesDefault);
        }
        if (names.size() >= 2) R_RemapShader(names[0].c_str(), names[1].c_str(), "1");
    } catch (int code) {
        if (code != ERROR_DROP || !strstr(errorText, "too many tcMod stages")) {
            fprintf(stderr, "==fuzz== error %d from shader text: %s\n", code, errorText);
            abort();
        }
    }
    R_SetShaderText(nullptr);
    return 0;
}
