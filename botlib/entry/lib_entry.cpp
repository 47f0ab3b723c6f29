// The bot library's front door: GetBotLibAPI exchanges the tables, and the
// library operations set the library up, shut it down, start frames, load
// maps and take entity updates.
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "botlib/ai/ai_character.h"
#include "botlib/ai/ai_chat.h"
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_movement.h"
#include "botlib/ai/ai_weapons.h"
#include "botlib/ai/ai_weights.h"
#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cstring>

// Exchanges function tables with the game: GetBotLibAPI keeps the import table, checks the version
// and returns this export table, filled from the BOTLIB_EXPORT_SLOTS list. Set-up reads its limits
// from library variables, runs the steps of setupSteps in order and raises the botlibsetup flag
// when they have all succeeded. Shutdown, frame start, map load and entity update test that flag
// first and return an error code without it. The variable calls make no such test, so limits can
// be set before set-up.
static botlib_export_s be_botlib_export;

// Run by index from first to last. The entries must match BOTLIB_SETUP_STEPS, since a missing one
// would be a null pointer that set-up calls.
static botlibSetupStep_t setupSteps[BOTLIB_SETUP_STEPS] = {
    AAS_Setup, EA_Setup, BotSetupWeaponAI, BotSetupGoalAI, BotSetupMoveAI, BotSetupChatAI,
};

// Returns the array itself, not a copy, so a step written through the pointer is what the next
// set-up runs.
botlibSetupStep_t *BotLibSetupSteps(void) { return setupSteps; }

// The log goes beside the game's files under the home directory.
static void BotLogPath(char *path, size_t size) {
    const char *homedir = LibVarGetString("homedir");
    const char *gamedir = LibVarGetString("gamedir");
    const char *basegame = LibVarGetString("com_basegame");
    if (!homedir[0]) {
        snprintf(path, size, "botlib.log");
    } else if (gamedir[0]) {
        snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '/', gamedir, '/');
    } else if (basegame[0]) {
        snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '/', basegame, '/');
    } else {
        snprintf(path, size, "%s%cbase%cbotlib.log", homedir, '/', '/');
    }
}

static int Export_BotLibSetup(void) {
    const float developer = LibVarGetValue("bot_developer");
    botlib_globals_s &globals = BotLibGlobals();
    // A fresh value also clears botlibsetup, so the library counts as not set up until the last
    // step has succeeded.
    globals = botlib_globals_s{};
    globals.developer = (int)developer;
    if (globals.developer) {
        char logfilename[4096];
        BotLogPath(logfilename, sizeof(logfilename));
        Log_Open(logfilename);
    }
    globals.maxclients = (int)LibVarValue("maxclients", "128");
    globals.maxentities = (int)LibVarValue("maxentities", "1024");
    for (int i = 0; i < BOTLIB_SETUP_STEPS; i++) {
        const int errnum = setupSteps[i]();
        // The first failing step ends set-up with its own error code; later steps don't run and
        // botlibsetup stays false.
        if (errnum != BOTLIBERR_NOERROR) return errnum;
    }
    globals.botlibsetup = ktrue;
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibShutdown(void) {
    if (!BotLibSetup("BotLibShutdown")) return BOTLIBERR_LIBRARYNOTSETUP;
    BotShutdownChatAI();
    BotShutdownMoveAI();
    BotShutdownGoalAI();
    BotShutdownWeaponAI();
    BotShutdownWeights();
    BotShutdownCharacters();
    AAS_Shutdown();
    EA_Shutdown();
    LibVarDeAllocAll();
    PC_RemoveAllGlobalDefines();
    Log_Shutdown();
    BotLibGlobals().botlibsetup = kfalse;
    PC_CheckOpenSourceHandles();
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibVarSet(char *var_name, char *value) {
    LibVarSet(var_name, value);
    return BOTLIBERR_NOERROR;
}

// The game module passes the size; one below 1 leaves its buffer untouched.
static int Export_BotLibVarGet(char *var_name, char *value, int size) {
    if (size < 1) return BOTLIBERR_NOERROR;
    strncpy(value, LibVarGetString(var_name), size - 1);
    // strncpy leaves no terminator when the text fills the space: with size 4, "1024" is copied as
    // "102" and this line ends it.
    value[size - 1] = '\0';
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibStartFrame(float time) {
    if (!BotLibSetup("BotStartFrame")) return BOTLIBERR_LIBRARYNOTSETUP;
    return AAS_StartFrame(time);
}

static int Export_BotLibLoadMap(const char *mapname) {
    if (!BotLibSetup("BotLoadMap")) return BOTLIBERR_LIBRARYNOTSETUP;
    BotImport().Print(BOTPRINT_MESSAGE, "------------ Map Loading ------------\n");
    const int errnum = AAS_LoadMap(mapname);
    if (errnum) return errnum;
    BotInitLevelItems();
    BotSetBrushModelTypes();
    BotImport().Print(BOTPRINT_MESSAGE, "-------------------------------------\n");
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibUpdateEntity(int ent, bot_entitystate_s *state) {
    if (!BotLibSetup("BotUpdateEntity")) return BOTLIBERR_LIBRARYNOTSETUP;
    if (!ValidEntityNumber(ent, "BotUpdateEntity")) return BOTLIBERR_INVALIDENTITYNUMBER;
    return AAS_UpdateEntity(ent, state);
}

static int BotExportTest(int, char *, float *, float *) { return 0; }

botlib_export_s *GetBotLibAPI(int apiVersion, botlib_import_s *import) {
    BotImport() = *import;
    memset(&be_botlib_export, 0, sizeof(be_botlib_export));
    if (apiVersion != BOTLIB_API_VERSION) {
        BotImport().Print(BOTPRINT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n",
                          BOTLIB_API_VERSION, apiVersion);
        return nullptr;
    }
// The group argument is pasted right before the slot name, so it has to be empty or end in its own
// dot; slot, ret and params are unused here.
#define BOTLIB_FILL(group, slot, ret, name, params, target) be_botlib_export.group name = target;
    BOTLIB_EXPORT_SLOTS(BOTLIB_FILL)
#undef BOTLIB_FILL
    return &be_botlib_export;
}
