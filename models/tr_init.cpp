// The model system's tables: GetRefAPI with its version handshake, the
// shutdown entry, the two bolt-matrix switches, the display-mode table and
// the console print an embedding may fill its Printf slot with.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "models/m2_api.h"
#include "models/m2_gore.h"
#include "models/m2_ragdoll.h"
#include "models/tr_local.h"

// Connects the model system to the engine and starts and stops it. GetRefAPI must come first: it
// stores the import table in ri, which the other routines call through, and returns the export
// table. R_Init then clears tr, fills the wave tables, creates settings and commands, starts the
// model registry and sets tr.registered last. RE_Shutdown removes the commands and clears that
// flag.
refimport_s *ri;
trGlobals_s tr;

modelSettings_s &R_Settings(void) {
    static modelSettings_s settings;
    return settings;
}

void R_ConsolePrintf(int printLevel, const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    switch (printLevel) {
    // Printed through "%s" because the text is already formatted; a percent sign in it would
    // otherwise be read as a new conversion.
    case PRINT_ALL: Com_Printf("%s", msg); break;
    case PRINT_DEVELOPER: Com_DPrintf("^1%s", msg); break;
    case PRINT_WARNING: Com_Printf("^3%s", msg); break;
    default: break;
    }
}

namespace {

struct vidmode_s {
    const char *description;
    int width, height;
};

// A row's position is its mode number, since R_GetModeInfo indexes the table directly, so rows
// must not be reordered.
const vidmode_s r_vidModes[] = {
    {"Mode  0: 320x240", 320, 240},         {"Mode  1: 400x300", 400, 300},
    {"Mode  2: 512x384", 512, 384},         {"Mode  3: 640x480", 640, 480},
    {"Mode  4: 800x600", 800, 600},         {"Mode  5: 960x720", 960, 720},
    {"Mode  6: 1024x768", 1024, 768},       {"Mode  7: 1152x864", 1152, 864},
    {"Mode  8: 1280x1024", 1280, 1024},     {"Mode  9: 1600x1200", 1600, 1200},
    {"Mode 10: 2048x1536", 2048, 1536},     {"Mode 11: 856x480 (wide)", 856, 480},
    {"Mode 12: 2400x600(surround)", 2400, 600},
};
const int s_numVidModes = (int)(sizeof(r_vidModes) / sizeof(r_vidModes[0]));

// Used while the setting's handle is still null, so both numbers must agree with the strings in
// R_Register.
#define R_CUSTOM_WIDTH 1600   // r_customwidth's registration default
#define R_CUSTOM_HEIGHT 1024  // r_customheight's registration default

struct modelCommand_s {
    const char *name;
    void (*func)(void);
};
// R_Register adds from this table and RE_Shutdown removes from it, so a new row is covered by
// both.
const modelCommand_s commands[] = {
    {"modellist", R_Modellist_f},
    {"modelist", R_ModeList_f},
    {"modelcacheinfo", RE_RegisterModels_Info_f},
};

// The stored flag has the opposite sense: asking for reconstruction stores 0.
void M2API_BoltMatrixReconstruction(kboolean reconstruct) { M2_Globals().gM2_GBMNoReconstruct = reconstruct ? 0 : 1; }
void M2API_BoltMatrixSPMethod(kboolean spMethod) { M2_Globals().gM2_GBMUseSPMethod = spMethod; }

// The STANDIN export slots: converts to a routine of the slot's type that
// does nothing and returns zero.
struct refStandIn_s {
    template <typename R, typename... A>
    using routine = R (*)(A...);
    // The compiler deduces R and A from the function pointer being assigned, so one object fits
    // slots of different signatures. The lambda captures nothing, which is what lets it convert to
    // a plain pointer.
    template <typename R, typename... A>
    operator routine<R, A...>() const {
        return [](A...) -> R { return R(); };
    }
};

}  // namespace

void RE_Shutdown(kboolean, kboolean) {
    for (const modelCommand_s &c : commands) ri->Cmd_RemoveCommand(c.name);
    tr.registered = kfalse;
}

int R_GetModeInfo(int *width, int *height, int mode) {
    if (mode == -1) {
        *width = R_SettingInteger(R_Settings().customwidth, R_CUSTOM_WIDTH);
        *height = R_SettingInteger(R_Settings().customheight, R_CUSTOM_HEIGHT);
        return 1;
    }
    // An unknown mode returns 0 and leaves width and height untouched, so check the result before
    // using them.
    if (mode < 0 || mode >= s_numVidModes) return 0;
    *width = r_vidModes[mode].width;
    *height = r_vidModes[mode].height;
    return 1;
}

void R_ModeList_f(void) {
    ri->Printf(PRINT_ALL, "\n");
    for (const vidmode_s &m : r_vidModes) ri->Printf(PRINT_ALL, "%s\n", m.description);
    ri->Printf(PRINT_ALL, "\n");
}

namespace {

cvar_s *Setting(const char *name, const char *value) { return ri->Cvar_Get(name, value, 0, nullptr); }

void R_InitWaveTables(void) {
    for (int i = 0; i < FUNCTABLE_SIZE; i++) {
        tr.sinTable[i] = (float)sin(2.0 * M_PI * i / FUNCTABLE_SIZE);
        tr.squareTable[i] = i < FUNCTABLE_SIZE / 2 ? 1.0f : -1.0f;
        // The cast makes this a float division; integers would give 0 throughout. The last entry
        // is 1023/1024, so the table never reaches 1.
        tr.sawToothTable[i] = (float)i / FUNCTABLE_SIZE;
        tr.inverseSawToothTable[i] = 1.0f - tr.sawToothTable[i];
        // With 1024 entries a quarter is 256: the triangle is 0.5 at 128, 1 at 256, 0 at 512 and
        // -1 at 768, then climbs back towards 0, so the period joins up.
        const int quarter = FUNCTABLE_SIZE / 4;
        if (i < quarter)
            tr.triangleTable[i] = (float)i / quarter;
        else if (i < 3 * quarter)
            tr.triangleTable[i] = 1.0f - (float)(i - quarter) / quarter;
        else
            tr.triangleTable[i] = -1.0f + (float)(i - 3 * quarter) / quarter;
    }
}

}  // namespace

void R_Register(void) {
    modelSettings_s &settings = R_Settings();
    settings.modelpoolmegs = Setting("r_modelpoolmegs", "20");
    settings.lodbias = Setting("r_lodbias", "0");
    settings.verbose = Setting("r_verbose", "0");
    settings.animsmooth = Setting("r_morrow2animsmooth", "0.3");
    settings.unsquashaftersmooth = Setting("r_morrow2unsqashaftersmooth", "1");
    settings.nocull = Setting("r_nocull", "0");
    settings.detailtextures = Setting("r_detailtextures", "1");
    settings.vertexLight = Setting("r_vertexLight", "0");
    settings.uifullscreen = Setting("r_uifullscreen", "0");
    settings.customwidth = Setting("r_customwidth", "1600");
    settings.customheight = Setting("r_customheight", "1024");
    ragSettings_s &rag = M2_RagSettings();
    rag.tolvar = Setting("tolvar", "0");
    rag.tolvar_kickbones = Setting("tolvar_kickbones", "1");
    rag.tolvar_ragtobase = Setting("tolvar_ragtobase", "2");
    rag.tolvar_dircap = Setting("tolvar_dircap", "64");
    for (const modelCommand_s &c : commands) ri->Cmd_AddCommand(c.name, c.func, nullptr);
}

void R_Init(void) {
    KillTheShaderHashTable();
    // Must come before the steps below, because the wave tables they fill are part of tr.
    memset(&tr, 0, sizeof(tr));
    R_InitWaveTables();
    R_Register();
    R_ModelInit();
    tr.registered = ktrue;
}

refapi_s *GetRefAPI(int apiVersion, refimport_s *rimp) {
    static refapi_s re;
    // Set before the version check, which already prints through it.
    ri = rimp;
    // The table is static and shared by all calls, so each call, even one with the wrong version,
    // wipes what an earlier caller's pointer shows.
    memset(&re, 0, sizeof(re));
    if (apiVersion != REF_API_VERSION) {
        ri->Printf(PRINT_ALL, "Mismatched REF_API_VERSION: expected %i, got %i\n", REF_API_VERSION, apiVersion);
        return nullptr;
    }
#define RE_TARGET_FN(f) f
#define RE_TARGET_STANDIN refStandIn_s{}
// The pasted name selects one of the two macros above: FN(f) yields the function itself, STANDIN
// an object that converts to the slot's type.
#define RE_FILL(slot, ret, name, params, target) re.name = RE_TARGET_##target;
    REF_API_SLOTS(RE_FILL, REF_GAP_NONE)
#undef RE_FILL
#undef RE_TARGET_STANDIN
#undef RE_TARGET_FN
    return &re;
}
