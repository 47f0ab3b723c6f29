// Model files: MRM meshes, MRA skeletons and skin texts registered on the
// server path, as a level's game module would. Byte 0 chooses: 0 a mesh on
// a skeleton (a 32-bit length, the mesh bytes, then the skeleton bytes), 1 a
// skeleton alone, 2 a skin file. No file may reach a Com_Error: a refusal is
// a zero handle. 3 is kind 0 on the full registration path (the first file
// an MD3 model when it starts with its magic), whose surface limits are
// drop errors by design: there a Com_Error is a refusal.
#include "fuzz/fuzz_harness.h"
#include "models/tr_local.h"
#include "server/server.h"
#include "tests/support/server_runtime.h"

#include <string>

namespace {

// The full path's drop errors, as a refusal the harness catches.
void ThrowError(int code, const char *, ...) { throw code; }

// A second registration in the same level answers from the name hash; a
// third in the next level from the cache.
void re_RegisterTwice(const char *name) {
    RE_RegisterServerModel(name);
    RE_RegisterServerModel(name);
    re->RegisterMedia_LevelLoadBegin("fuzz2", eForceReload_NOTHING);
    Hunk_Clear();
    re->SVModelInit();
    RE_RegisterServerModel(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartFilesystem();
        corvane_test::StartServerCore();
        fuzz::Quiet();
    }
    fuzz::Bytes in(data, size);
    int kind = in.Byte() % 4;
    if (kind == 3) {
        auto *error = ri->Error;
        ri->Error = ThrowError;
        fuzz::DataFile([&] {
            re->RegisterMedia_LevelLoadBegin("fuzz", eForceReload_MODELS);
            Hunk_Clear();
            re->SVModelInit();
            std::string model = in.Take(in.U32());
            std::string skel = in.Rest();
            const char *name = model.compare(0, 4, "ZLP3") ? "full.mrm" : "full.md3";
            fuzz::WriteGameFile(name, model.data(), model.size());
            fuzz::WriteGameFile("skel.mra", skel.data(), skel.size());
            RE_RegisterModel(name);
            RE_RegisterModel(name);
        });
        ri->Error = error;
        return 0;
    }
    fuzz::PeerInput([&] {
        // Every input in a fresh level with an empty cache.
        re->RegisterMedia_LevelLoadBegin("fuzz", eForceReload_MODELS);
        Hunk_Clear();
        re->InitSkins();
        re->InitShaders(ktrue);
        re->SVModelInit();
        if (kind == 0) {
            std::string mesh = in.Take(in.U32());
            std::string skel = in.Rest();
            fuzz::WriteGameFile("fuzz.mrm", mesh.data(), mesh.size());
            fuzz::WriteGameFile("skel.mra", skel.data(), skel.size());
            re_RegisterTwice("fuzz.mrm");
        } else if (kind == 1) {
            std::string skel = in.Rest();
            fuzz::WriteGameFile("skel.mra", skel.data(), skel.size());
            re_RegisterTwice("skel.mra");
        } else {
            std::string text = in.Rest();
            fuzz::WriteGameFile("fuzz.skin", text.data(), text.size());
            re->RegisterServerSkin("fuzz.skin");
            re->RegisterServerSkin("|fuzz|fuzz|fuzz");
        }
    });
    return 0;
}
