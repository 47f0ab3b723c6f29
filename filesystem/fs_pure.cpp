// Pure-server pak lists: the loaded and referenced lists the server
// publishes, the answer list with the checksum feed, the lists set from the
// other side and their comparison with the local paks.
#include "filesystem/fs_local.h"

#include <cstdlib>
#include <cstring>


#define PAK_LIST_SIZE 8192

static void FS_AppendNumber(char *info, int value) { K_strcat(info, PAK_LIST_SIZE, va("%i ", value)); }

static void FS_AppendWord(char *info, const char *word) {
    if (*info) K_strcat(info, PAK_LIST_SIZE, " ");
    K_strcat(info, PAK_LIST_SIZE, word);
}

kboolean FS_PakIsPure(const pack_s *pack) {
    if (!fsState.numServerPaks) return ktrue;
    for (int i = 0; i < fsState.numServerPaks; i++)
        if (pack->checksum == fsState.serverPaks[i]) return ktrue;
    return kfalse;
}

// A pak the other side must have: referenced by an open, or outside the
// base directories.
static kboolean FS_PakIsReferenced(const pack_s *pak) {
    return pak->refFlags || K_stricmpn(pak->gameDirName, BASEGAME, 4);
}

// Writes emit(info, pak) for every pak in search order that passes use.
template <typename Use, typename Emit>
static const char *FS_PakList(char *info, Use use, Emit emit) {
    info[0] = 0;
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
        if (s->pak && use(s->pak)) emit(info, s->pak);
    return info;
}

static bool FS_AnyPak(const pack_s *) { return true; }
static void FS_EmitChecksum(char *info, const pack_s *pak) { FS_AppendNumber(info, pak->checksum); }
static void FS_EmitPureChecksum(char *info, const pack_s *pak) { FS_AppendNumber(info, pak->pureChecksum); }

const char *FS_LoadedPakChecksums(void) {
    static char info[PAK_LIST_SIZE];
    return FS_PakList(info, FS_AnyPak, FS_EmitChecksum);
}

const char *FS_LoadedPakNames(void) {
    static char info[PAK_LIST_SIZE];
    return FS_PakList(info, FS_AnyPak, [](char *i, const pack_s *pak) { FS_AppendWord(i, pak->baseName); });
}

const char *FS_LoadedPakPureChecksums(void) {
    static char info[PAK_LIST_SIZE];
    return FS_PakList(info, FS_AnyPak, FS_EmitPureChecksum);
}

const char *FS_ReferencedPakChecksums(void) {
    static char info[PAK_LIST_SIZE];
    return FS_PakList(info, FS_PakIsReferenced, FS_EmitChecksum);
}

const char *FS_ReferencedPakNames(void) {
    static char info[PAK_LIST_SIZE];
    return FS_PakList(info, FS_PakIsReferenced, [](char *i, const pack_s *pak) {
        FS_AppendWord(i, va("%s/%s", pak->gameDirName, pak->baseName));
    });
}

const char *FS_ReferencedPakPureChecksums(void) {
    static char info[PAK_LIST_SIZE];
    info[0] = 0;

    // The cgame pak, then the ui pak, each the first in search order.
    static const int firstFlags[] = {PAKREF_CGAME, PAKREF_UI};
    for (int flag : firstFlags) {
        for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
            if (s->pak && (s->pak->refFlags & flag)) {
                FS_AppendNumber(info, s->pak->pureChecksum);
                break;
            }
        if (fsState.fakeChkSum) FS_AppendNumber(info, fsState.fakeChkSum);
    }
    K_strcat(info, sizeof(info), "@ ");

    int checksum = fsState.checksumFeed;
    int numPaks = 0;
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
        if (s->pak && (s->pak->refFlags & PAKREF_GENERAL)) {
            FS_AppendNumber(info, s->pak->pureChecksum);
            checksum ^= s->pak->pureChecksum;
            numPaks++;
        }
    if (fsState.fakeChkSum) FS_AppendNumber(info, fsState.fakeChkSum);

    // Last, the feed folded with every general pak and their count.
    FS_AppendNumber(info, checksum ^ numPaks);
    return info;
}

void FS_ClearPakReferences(int flags) {
    if (!flags) flags = -1;
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
        if (s->pak) s->pak->refFlags &= ~flags;
}

// Replaces the name slots [0, count) with the words of names (at most max).
// Returns the number of names stored.
static int FS_SetNameList(char **slots, int count, const char *names, int max) {
    for (int i = 0; i < count; i++) {
        if (slots[i]) Z_Free(slots[i]);
        slots[i] = nullptr;
    }
    if (!names || !names[0]) return 0;
    Cmd_TokenizeString(names);
    int n = Cmd_Argc();
    if (n > max) n = max;
    for (int i = 0; i < n; i++) slots[i] = CopyString(Cmd_Argv(i));
    return n;
}

static int FS_SetChecksumList(int *sums, const char *pakSums) {
    Cmd_TokenizeString(pakSums);
    int n = Cmd_Argc();
    if (n > MAX_SEARCH_PATHS) n = MAX_SEARCH_PATHS;
    for (int i = 0; i < n; i++) sums[i] = (int)strtol(Cmd_Argv(i), nullptr, 10);
    return n;
}

// Every name slot is freed when a new list is set, also those beyond a
// shorter new list.
void FS_PureServerSetLoadedPaks(const char *pakSums, const char *pakNames) {
    int n = FS_SetChecksumList(fsState.serverPaks, pakSums);
    fsState.numServerPaks = n;

    if (n) {
        Com_DPrintf("Connected to a pure server.\n");
    } else if (fsState.reordered) {
        // The restart rebuilds the normal order, so the reorder is undone
        // before it: a restart that itself clears the list must not recurse.
        Com_Printf("FS search reorder is required\n");
        fsState.reordered = 0;
        FS_Restart(fsState.checksumFeed);
        return;
    }

    FS_SetNameList(fsState.serverPakNames, MAX_SEARCH_PATHS, pakNames, MAX_SEARCH_PATHS);
}

void FS_PureServerSetReferencedPaks(const char *pakSums, const char *pakNames) {
    int n = FS_SetChecksumList(fsState.serverReferencedPaks, pakSums);
    fsState.numServerReferencedPaks = FS_SetNameList(fsState.serverReferencedPakNames, MAX_SEARCH_PATHS, pakNames, n);
}

kboolean FS_ComparePaks(char *neededpaks, int len, kboolean dlstring) {
    if (!fsState.numServerReferencedPaks) return kfalse;
    *neededpaks = 0;

    for (int i = 0; i < fsState.numServerReferencedPaks; i++) {
        const char *name = fsState.serverReferencedPakNames[i];
        if (!name || !name[0]) continue;
        if (FS_ZellPak(name, BASEGAME) || FS_ZellPak(name, "missionpack")) continue;
        if (FS_CheckDirTraversal(name)) {
            Com_Printf("WARNING: Invalid download name %s\n", name);
            continue;
        }
        bool havepak = false;
        for (searchEntry_s *s = fsState.searchpaths; s; s = s->next)
            if (s->pak && s->pak->checksum == fsState.serverReferencedPaks[i]) {
                havepak = true;
                break;
            }
        if (havepak) continue;

        bool exists = FS_FileInPathExists(FS_ServerPath(fsState.homepath->string, va("%s.pk3", name)));

        if (dlstring) {
            int before = (int)strlen(neededpaks);
            K_strcat(neededpaks, len, "@");
            K_strcat(neededpaks, len, name);
            K_strcat(neededpaks, len, ".pk3");
            K_strcat(neededpaks, len, "@");
            if (exists)
                K_strcat(neededpaks, len, va("%s.%08x.pk3", name, (unsigned)fsState.serverReferencedPaks[i]));
            else
                K_strcat(neededpaks, len, va("%s.pk3", name));
            if ((int)strlen(neededpaks) >= len - 1) {
                neededpaks[before] = 0;
                return *neededpaks != 0;
            }
        } else {
            K_strcat(neededpaks, len, name);
            K_strcat(neededpaks, len, ".pk3");
            if (exists) K_strcat(neededpaks, len, " (local file exists with wrong checksum)");
            K_strcat(neededpaks, len, "\n");
        }
    }
    return *neededpaks != 0;
}

kboolean FS_CompareZipChecksum(const char *zipfile) {
    pack_s *pak = FS_LoadZipFile(zipfile, "");
    if (!pak) return kfalse;
    int checksum = pak->checksum;
    FS_FreePak(pak);
    for (int i = 0; i < fsState.numServerReferencedPaks; i++)
        if (checksum == fsState.serverReferencedPaks[i]) return ktrue;
    return kfalse;
}
