// The search list: building it from the configured directories and their
// pk3 archives, the pure reordering, restarts and shutdown.
#include "filesystem/fs_local.h"

#include "platform/sys_public.h"

#include <cstdlib>
#include <cstring>


// Builds and tears down the search list, a singly linked chain in fsState whose nodes hold either
// a directory or one pk3. FS_Startup reads the cvars, then adds the cd, base and home trees in
// turn; each goes in at the head, so a later tree lies in front of an earlier one. Paks named by
// the pure list are moved forward only once the whole list stands. FS_Restart runs FS_Shutdown and
// FS_Startup again, and returns to the last tree that held "mpdefault.cfg" when the new one lacks
// it.
fsState_s fsState;

// Base path and fs_game of the last start-up that found "mpdefault.cfg".
static char lastValidBase[MAX_OSPATH];
static char lastValidGame[MAX_OSPATH];

// A non-null list head doubles as the "initialized" mark, so this passes as soon as one directory
// has been added and fails again after FS_Shutdown.
void FS_CheckInit(void) {
    if (!fsState.searchpaths) Com_Error(ERROR_FATAL, "Filesystem call made without initialization\n");
}

kboolean FS_Initialized(void) { return fsState.searchpaths != nullptr; }

// With no mod set, emptybase picks between "" and BASEGAME as the answer. The null test lets this
// be called before FS_Startup has registered fs_game.
const char *FS_GetCurrentGameDir(bool emptybase) {
    if (fsState.gamedirvar && fsState.gamedirvar->string[0]) return fsState.gamedirvar->string;
    return emptybase ? "" : BASEGAME;
}

static int FS_PakNameCompare(const void *a, const void *b) {
    // qsort hands over pointers to the array elements, which are themselves char pointers, hence
    // the extra dereference.
    return FS_PathCmp(*(const char *const *)a, *(const char *const *)b);
}

static kboolean FS_GameDirectoryPresent(const char *path, const char *dir) {
    // Pak nodes have no directory and are passed over. Both the root path and the game directory
    // must match for a duplicate.
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
        if (s->directory && Sys_PathCmp(s->directory->path, path) && !K_stricmp(s->directory->gameDir, dir))
            return ktrue;
    return kfalse;
}

// Puts the directory path/dir at the head of the list and its pk3s in front
// of it (behind it with fs_dirbeforepak), the last in name order first.
static void FS_AddGameDirectory(const char *path, const char *dir) {
    // A repeated add changes nothing, not even fsState.gamedir, which keeps naming the directory
    // that was really added last.
    if (FS_GameDirectoryPresent(path, dir)) return;

    K_strncpyz(fsState.gamedir, dir, sizeof(fsState.gamedir));

    searchEntry_s *search = (searchEntry_s *)Z_Malloc(sizeof(searchEntry_s), TAG_FILESYS, ktrue);
    search->directory = (dirEntry_s *)Z_Malloc(sizeof(dirEntry_s), TAG_FILESYS, ktrue);
    K_strncpyz(search->directory->path, path, sizeof(search->directory->path));
    K_strncpyz(search->directory->fullPath, FS_BuildOSPath(path, dir, ""), sizeof(search->directory->fullPath));
    int fullLen = (int)strlen(search->directory->fullPath);
    // The path was built with an empty file name; a closing slash is dropped because this string
    // is also copied into each pak's dirPath.
    if (fullLen > 0 && search->directory->fullPath[fullLen - 1] == '/') search->directory->fullPath[fullLen - 1] = 0;
    K_strncpyz(search->directory->gameDir, dir, sizeof(search->directory->gameDir));
    search->next = fsState.searchpaths;
    fsState.searchpaths = search;
    // Kept apart from the list head, which moves as paks are put in front of it.
    searchEntry_s *dirSearch = search;

    int numfiles = 0;
    char **pakfiles = Sys_ListFiles(search->directory->fullPath, ".pk3", nullptr, &numfiles, kfalse);
    // The cut comes before the sort, so which files survive it depends on the order Sys_ListFiles
    // returned.
    if (numfiles > MAX_PAKFILES) numfiles = MAX_PAKFILES;
    if (pakfiles) qsort(pakfiles, numfiles, sizeof(char *), FS_PakNameCompare);

    for (int i = 0; i < numfiles; i++) {
        pack_s *pak = FS_LoadZipFile(FS_BuildOSPath(path, dir, pakfiles[i]), pakfiles[i]);
        // An archive that cannot be loaded is skipped and the others still go in.
        if (!pak) continue;
        K_strncpyz(pak->dirPath, dirSearch->directory->fullPath, sizeof(pak->dirPath));
        K_strncpyz(pak->gameDirName, dir, sizeof(pak->gameDirName));
        fsState.packFiles += pak->memberCount;

        searchEntry_s *entry = (searchEntry_s *)Z_Malloc(sizeof(searchEntry_s), TAG_FILESYS, ktrue);
        entry->pak = pak;
        // With a.pk3 and b.pk3 in name order, the default gives b, a, directory, older entries.
        // With fs_dirbeforepak set it gives directory, b, a, older entries. Either way the later
        // name wins over the earlier one.
        if (fsState.dirbeforepak && fsState.dirbeforepak->integer) {
            entry->next = dirSearch->next;
            dirSearch->next = entry;
        } else {
            entry->next = fsState.searchpaths;
            fsState.searchpaths = entry;
        }
    }
    Sys_FreeFileList(pakfiles);
}

// Adds dir for the cd, base and home paths (home only when it is not the
// base directory).
static void FS_AddGameDirectoryEverywhere(const char *dir) {
    // Order matters: each call inserts at the head, so home ends up before base and base before
    // cd.
    if (fsState.cdpath->string[0]) FS_AddGameDirectory(fsState.cdpath->string, dir);
    if (fsState.basepath->string[0]) FS_AddGameDirectory(fsState.basepath->string, dir);
    if (fsState.homepath->string[0] && !Sys_PathCmp(fsState.homepath->string, fsState.basepath->string))
        FS_AddGameDirectory(fsState.homepath->string, dir);
}

// Only adds to the existing list: directories of an earlier fs_game stay in it, and the pure order
// is not applied again.
void FS_UpdateGamedir(void) {
    if (fsState.gamedirvar->string[0] && K_stricmp(fsState.gamedirvar->string, BASEGAME))
        FS_AddGameDirectoryEverywhere(fsState.gamedirvar->string);
}

// Moves the paks of the pure list to the front, in the list's order.
static void FS_ReorderPurePaks(void) {
    // Points at the link to be filled next, so the head and the middle of the list are handled
    // alike. Everything before it has already been placed.
    searchEntry_s **insertPoint = &fsState.searchpaths;
    fsState.reordered = 0;
    for (int i = 0; i < fsState.numServerPaks; i++) {
        // With the list A, dir, B, C and the pure list C, A: C is unlinked and put first, giving
        // C, A, dir, B. A then already sits at insertPoint, so only the point moves on.
        for (searchEntry_s **p = insertPoint; *p; p = &(*p)->next) {
            searchEntry_s *s = *p;
            if (!s->pak || s->pak->checksum != fsState.serverPaks[i]) continue;
            // A pak already in its place is not relinked. Otherwise it must be unlinked before its
            // next pointer is overwritten, or the rest of the list would be lost.
            if (p != insertPoint) {
                fsState.reordered = 1;
                *p = s->next;
                s->next = *insertPoint;
                *insertPoint = s;
            }
            insertPoint = &s->next;
            break;
        }
    }
}

// What the runtime below reaches of the filesystem (common.h).
static void FS_RegisterServices(void) {
    comFileServices_s &s = com_fileServices;
    s.Initialized = FS_Initialized;
    s.ReadFile = FS_ReadFile;
    s.FreeFile = FS_FreeFile;
    s.FOpenFileRead = FS_FOpenFileRead;
    s.FOpenFileWrite = FS_FOpenFileWrite;
    s.SV_FOpenFileRead = FS_SV_FOpenFileRead;
    s.Read = FS_Read;
    s.Write = FS_Write;
    s.FCloseFile = FS_FCloseFile;
    s.ForceFlush = FS_ForceFlush;
    s.FilenameCompletion = FS_FilenameCompletion;
    s.PureServerSetLoadedPaks = FS_PureServerSetLoadedPaks;
    s.BuildOSPath = FS_BuildOSPath;
}

void FS_Startup(const char *gameName) {
    FS_RegisterServices();
    Com_Printf("----- FS_Startup -----\n");
    // FS_AddGameDirectory adds each archive's member count to this, so a restart has to begin from
    // zero.
    fsState.packFiles = 0;

    fsState.debug = Cvar_Get("fs_debug", "0", 0);
    fsState.copyfiles = Cvar_Get("fs_copyfiles", "0", CVAR_INIT);
    fsState.cdpath = Cvar_Get("fs_cdpath", "", CVAR_INIT | CVAR_PROTECTED, "(Read Only) Location for development files");
    fsState.basepath = Cvar_Get("fs_basepath", Sys_DefaultInstallPath(), CVAR_INIT | CVAR_PROTECTED,
                           "(Read Only) Location for game files");
    fsState.basegame = Cvar_Get("fs_basegame", "", CVAR_INIT);
    const char *homePath = Sys_DefaultHomePath();
    // Without a platform home directory the home path falls back to the base path, and the
    // comparison further down then keeps it from being added twice.
    if (!homePath || !homePath[0]) homePath = fsState.basepath->string;
    fsState.homepath = Cvar_Get("fs_homepath", homePath, CVAR_INIT | CVAR_PROTECTED,
                           "(Read/Write) Location for user generated files");
    fsState.gamedirvar = Cvar_Get("fs_game", "", CVAR_INIT | CVAR_SYSTEMINFO, "Mod directory");
    fsState.dirbeforepak = Cvar_Get("fs_dirbeforepak", "0", CVAR_INIT | CVAR_PROTECTED,
                               "Prioritize directories before paks if not pure");

    if (fsState.cdpath->string[0]) FS_AddGameDirectory(fsState.cdpath->string, gameName);
    if (fsState.basepath->string[0]) FS_AddGameDirectory(fsState.basepath->string, gameName);
    if (fsState.homepath->string[0] && !Sys_PathCmp(fsState.homepath->string, fsState.basepath->string)) {
        FS_CreatePath(fsState.homepath->string);
        FS_AddGameDirectory(fsState.homepath->string, gameName);
    }
    // fs_basegame goes in before fs_game, which leaves the mod's directories in front of it.
    if (fsState.basegame->string[0] && K_stricmp(fsState.basegame->string, gameName))
        FS_AddGameDirectoryEverywhere(fsState.basegame->string);
    if (fsState.gamedirvar->string[0] && K_stricmp(fsState.gamedirvar->string, gameName))
        FS_AddGameDirectoryEverywhere(fsState.gamedirvar->string);

    FS_AddCommands();

    // Has to follow the last add, since directories added later would land in front of the ordered
    // paks.
    if (fsState.numServerPaks) FS_ReorderPurePaks();

    FS_Path_f();
    // FS_ConditionalRestart reads this flag; clearing it here means only a change made after this
    // start-up triggers a restart.
    fsState.gamedirvar->modified = kfalse;
    Com_Printf("----------------------\n");
    Com_Printf("%d files in pk3 files\n", fsState.packFiles);
}

// The length of "mpdefault.cfg" as a length-only FS_ReadFile gives it.
static kboolean FS_DefaultConfigPresent(void) { return FS_ReadFile("mpdefault.cfg", nullptr) > 0; }

static void FS_RememberValidTree(void) {
    K_strncpyz(lastValidBase, fsState.basepath->string, sizeof(lastValidBase));
    K_strncpyz(lastValidGame, fsState.gamedirvar->string, sizeof(lastValidGame));
}

void FS_InitFilesystem(void) {
    // These run before FS_Startup because it registers the same cvars and builds the list from
    // their strings at once.
    Com_StartupVariable("fs_cdpath");
    Com_StartupVariable("fs_basepath");
    Com_StartupVariable("fs_homepath");
    Com_StartupVariable("fs_game");
    Com_StartupVariable("fs_copyfiles");
    Com_StartupVariable("fs_dirbeforepak");

    // Naming the base game as the mod is turned into "no mod", so the two spellings become one
    // state.
    if (!FS_FilenameCompare(Cvar_VariableString("fs_game"), BASEGAME)) Cvar_Set("fs_game", "");

    FS_Startup(BASEGAME);

    if (!FS_DefaultConfigPresent()) Com_Error(ERROR_FATAL, "Couldn't load mpdefault.cfg");
    FS_RememberValidTree();
}

void FS_Restart(int checksumFeed) {
    FS_Shutdown(kfalse);
    // Set between shutdown and start-up so the new value is in place while the archives are
    // loaded.
    fsState.checksumFeed = checksumFeed;
    FS_Startup(BASEGAME);

    if (!FS_DefaultConfigPresent()) {
        // An empty lastValidBase means there is no tree to go back to, or that going back has just
        // failed too.
        if (!lastValidBase[0]) Com_Error(ERROR_FATAL, "Couldn't load mpdefault.cfg");
        FS_PureServerSetLoadedPaks("", "");
        Cvar_Set("fs_basepath", lastValidBase);
        Cvar_Set("fs_game", lastValidGame);
        // Cleared before the recursive call so the fallback is tried once: if the nested restart
        // also finds no config, it stops at the fatal error above. If it succeeds, it stores the
        // tree again.
        lastValidBase[0] = 0;
        lastValidGame[0] = 0;
        FS_Restart(checksumFeed);
        // The old tree is running again by now; the error only reports that the requested folder
        // was refused.
        Com_Error(ERROR_DROP, "Invalid game folder\n");
    }

    // Compared before FS_RememberValidTree overwrites lastValidGame, otherwise a change of mod
    // would never be noticed.
    if (K_stricmp(fsState.gamedirvar->string, lastValidGame) && !Com_SafeMode())
        Cbuf_AddText("exec corvane_server.cfg\n");
    FS_RememberValidTree();
}

// Returns 1 when a restart took place and 0 when neither fs_game nor the checksum feed has
// changed.
int FS_ConditionalRestart(int checksumFeed) {
    if (fsState.gamedirvar->modified || checksumFeed != fsState.checksumFeed) {
        FS_Restart(checksumFeed);
        return 1;
    }
    return 0;
}

void FS_Shutdown(kboolean) {
    // Handles opened directly (the console log, the journal) stay open
    // across a restart; only those opened by mode record a size.
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (fsState.handles[i].fileSize) FS_FCloseFile(i);

    searchEntry_s *next;
    for (searchEntry_s *p = fsState.searchpaths; p; p = next) {
        // Read before the node is freed.
        next = p->next;
        if (p->pak) FS_FreePak(p->pak);
        if (p->directory) Z_Free(p->directory);
        Z_Free(p);
    }
    fsState.searchpaths = nullptr;
    FS_RemoveCommands();
}
