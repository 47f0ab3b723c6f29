// Finding a game path in the search list: the one lookup every read of a game
// file goes through, with the pure rules and the pak reference flags.
#include "filesystem/fs_local.h"

#include <cstdlib>
#include <cstring>

static kboolean FS_HasExtension(const char *name, const char *const *exts) {
    for (; *exts; exts++)
        if (COM_CompareExtension(name, *exts)) return ktrue;
    return kfalse;
}

// A demo file: the last "." followed by "dm_" and the protocol number 26.
static kboolean FS_IsDemoExtension(const char *name) {
    const char *ext = strrchr(name, '.');
    return ext && !K_stricmpn(ext + 1, "dm_", 3) && atoi(ext + 4) == 26;
}

// Loose files that a pure server still lets through.
static kboolean FS_AllowedLooseFile(const char *name) {
    static const char *const exts[] = {".cfg", ".fcf", ".menu", ".game", ".dat", nullptr};
    return FS_HasExtension(name, exts) || FS_IsDemoExtension(name);
}

// Which kind of reference opening qpath from a pak makes.
static int FS_ReferenceFlagsFor(const char *qpath) {
    static const char *const unreferenced[] = {".shader", ".txt", ".str", ".cfg", ".config", ".bot",
                                               ".arena", ".menu", ".fcf", nullptr};
    int flags = 0;
    if (!FS_HasExtension(qpath, unreferenced) && K_stricmp(qpath, "zumpgamex86.dll") &&
        !strstr(qpath, "levelshots"))
        flags |= PAKREF_GENERAL;
    if (!K_stricmp(qpath, "cgame.qvm") || !K_stricmp(qpath, "cgamex86.dll")) flags |= PAKREF_CGAME;
    if (!K_stricmp(qpath, "ui.qvm") || !K_stricmp(qpath, "uix86.dll")) flags |= PAKREF_UI;
    return flags;
}

// The member for qpath in pak when the pure rules let it be searched.
static pakFile_s *FS_AllowedMember(const pack_s *pak, const char *qpath) {
    if (!pak->buckets[FS_HashFileName(qpath, pak->bucketCount)]) return nullptr;
    if (!FS_PakIsPure(pak)) return nullptr;
    return FS_FindInPak(pak, qpath);
}

int FS_FOpenFileRead(const char *qpath, fileHandle_t *file, kboolean uniqueFILE) {
    FS_CheckInit();
    if (!file) Com_Error(ERROR_FATAL, "FS_FOpenFileRead: NULL 'file' parameter passed\n");
    if (!qpath) Com_Error(ERROR_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");

    if (*qpath == '/' || *qpath == '\\') qpath++;
    if (FS_IsRelativePath(qpath)) {
        *file = 0;
        return -1;
    }

    fileHandle_t f = FS_HandleForFile();
    fileSlot_s &slot = fsState.handles[f];
    slot.zipPrivate = uniqueFILE;

    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next) {
        if (s->pak) {
            pack_s *pak = s->pak;
            pakFile_s *member = FS_AllowedMember(pak, qpath);
            if (!member) continue;

            pak->refFlags |= FS_ReferenceFlagsFor(qpath);
            if (uniqueFILE) {
                slot.zip = unzOpen(pak->archivePath);
                if (!slot.zip) Com_Error(ERROR_FATAL, "Couldn't open %s", pak->archivePath);
            } else {
                slot.zip = pak->handle;
            }
            K_strncpyz(slot.name, qpath, sizeof(slot.name));
            slot.zipFile = ktrue;
            slot.zipFilePos = member->pos;
            slot.zipFileLen = member->len;
            unzSetOffset(slot.zip, member->pos);
            unzOpenCurrentFile(slot.zip);
            if (fsState.debug->integer)
                Com_Printf("FS_FOpenFileRead: %s (found in '%s')\n", qpath, pak->archivePath);
            *file = f;
            return member->len;
        }

        dirEntry_s *dir = s->directory;
        if (fsState.numServerPaks && !FS_AllowedLooseFile(qpath)) continue;
        FILE *fp = fopen(FS_BuildOSPath(dir->path, dir->gameDir, qpath), "rb");
        if (!fp) continue;
        // A directory opens as a stream on this system but has no length
        // to read: it is not a file of this name, so the search goes on.
        if (!FS_IsRegularFile(fp)) {
            fclose(fp);
            continue;
        }
        if (!FS_AllowedLooseFile(qpath)) fsState.fakeChkSum = (int)(rand() / (float)RAND_MAX);
        slot.plain = fp;
        K_strncpyz(slot.name, qpath, sizeof(slot.name));
        slot.zipFile = kfalse;
        if (fsState.debug->integer)
            Com_Printf("FS_FOpenFileRead: %s (found in '%s%c%s')\n", qpath, dir->path, '/', dir->gameDir);
        *file = f;
        return (int)FS_fplength(fp);
    }

    Com_DPrintf("Can't find %s\n", qpath);
    memset(&slot, 0, sizeof(slot));
    *file = 0;
    return -1;
}

int FS_FileIsInPAK(const char *filename, int *pChecksum) {
    FS_CheckInit();
    if (!filename) Com_Error(ERROR_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
    if (*filename == '/' || *filename == '\\') filename++;
    if (FS_IsRelativePath(filename)) return -1;

    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next) {
        if (!s->pak || !FS_AllowedMember(s->pak, filename)) continue;
        if (pChecksum) *pChecksum = s->pak->pureChecksum;
        return 1;
    }
    return -1;
}

int FS_FindPureDLL(const char *name) {
    if (!Cvar_VariableIntegerValue("sv_pure")) return 1;
    if (!fsState.searchpaths) Com_Error(ERROR_FATAL, "Filesystem call made without initialization");

    fileHandle_t h;
    int len = FS_FOpenFileRead(va("%sx86.dll", name), &h, ktrue);
    if (h) FS_FCloseFile(h);
    return len > 0;
}

int FS_ZellPak(const char *pak, const char *base) {
    for (int i = 0; i < 9; i++)
        if (!FS_FilenameCompare(pak, va("%s/assets%d", base, i))) return 1;
    return 0;
}
