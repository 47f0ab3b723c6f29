// The operator commands that start and stop a level: "map" and its cheat
// variants, and "killserver".
#include <cstring>

#include "filesystem/files.h"
#include "server/server.h"

void SV_Map_f(void) {
    const char *map = Cmd_Argv(1);
    if (strchr(map, '\\')) {
        Com_Printf("Can't have mapnames with a \\\n");
        return;
    }

    char expanded[MAX_OSPATH];
    Com_sprintf(expanded, sizeof(expanded), "maps/%s.bsp", map);
    if (FS_ReadFile(expanded, nullptr) == -1) {
        Com_Printf("Can't find map %s\n", expanded);
        return;
    }

    // A latched game type takes effect with the new level.
    Cvar_Get("g_gametype", "0", CVAR_SERVERINFO | CVAR_LATCH);

    const char *cmd = Cmd_Argv(0);
    kboolean cheat = !K_stricmpn(cmd, "devmap", 6);
    ForceReload_e reload = eForceReload_NOTHING;
    if (!K_stricmp(cmd, "devmapmdl"))
        reload = eForceReload_BSP;
    else if (!K_stricmp(cmd, "devmapall"))
        reload = eForceReload_MODELS;

    // The argument buffer changes as soon as other commands run: copy it.
    char mapname[MAX_KPATH];
    K_strncpyz(mapname, map, sizeof(mapname));
    SV_SpawnServer(mapname, cheat, reload);
    Cvar_Set("sv_cheats", cheat ? "1" : "0");
}

void SV_KillServer_f(void) { SV_Shutdown("killserver"); }

void SV_CompleteMapName(char *, int argNum) {
    if (argNum == 2) Field_CompleteFilename("maps", "bsp", ktrue, kfalse);
}
