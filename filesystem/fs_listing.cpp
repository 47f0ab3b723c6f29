// Listings of the virtual tree (paks and directories merged without
// duplicates), the packed list for the game module, file-name completion and
// the mod list. A list's array is TAG_FILESYS, its names TAG_SMALL copies.
#include "filesystem/fs_local.h"

#include "filesystem/textor_interface.h"
#include "platform/sys_public.h"

#include <cstring>

// Collects file names by walking the search list in order and adding each name not yet present,
// ignoring case, so the earliest entry decides the spelling. FS_ListFilteredFiles does the
// collecting for the other file listings, while the mod list scans the root directories itself.
// Results are either a null-terminated array, to be freed with FS_FreeFileList, or strings packed
// one after another in the caller's buffer. Static scratch arrays are used, so the collecting
// functions are not reentrant. This limit caps one list; further names are dropped silently.
#define MAX_FOUND_FILES 4095

static int FS_CountSeparators(const char *s, int len) {
    int n = 0;
    for (int i = 0; i < len; i++)
        if (s[i] == '/' || s[i] == '\\') n++;
    return n;
}

static int FS_AddFileToList(const char *name, char **list, int nfiles) {
    if (nfiles == MAX_FOUND_FILES) return nfiles;
    for (int i = 0; i < nfiles; i++)
        if (!K_stricmp(name, list[i])) return nfiles;
    // The list owns a copy, so the source name may be freed or belong to a pak.
    list[nfiles] = CopyString(name);
    return nfiles + 1;
}

// Adds the members of pak under path that end in extension, at most two
// levels below path, as names relative to it (or every member matching
// filter, whole).
static int FS_ListPakMembers(const pack_s *pak, const char *path, int pathLength, int pathDepth,
                             const char *extension, const char *filter, char **list, int nfiles) {
    int extLength = (int)strlen(extension);
    for (int i = 0; i < pak->entryCount; i++) {
        const char *name = pak->entries[i].name;
        if (filter) {
            if (Com_FilterPath(filter, name, kfalse)) nfiles = FS_AddFileToList(name, list, nfiles);
            continue;
        }
        int len = (int)strlen(name);
        // Length of the member's directory part, which stays 0 for a member at the root of the
        // pak.
        int zpathLength = 0;
        for (int j = len - 1; j >= 0; j--)
            if (name[j] == '/' || name[j] == '\\') {
                zpathLength = j;
                break;
            }
        // For path "maps" the depth is 0, so "maps/a/b.bsp" with two separators is kept and
        // "maps/a/b/c.bsp" with three is not.
        if (FS_CountSeparators(name, len) - pathDepth > 2) continue;
        if (zpathLength < pathLength) continue;
        if (K_stricmpn(name, path, pathLength)) continue;
        // The length test comes first; without it a name shorter than the extension would be
        // compared from before its start.
        if (len < extLength || K_stricmp(name + len - extLength, extension)) continue;
        // The extra 1 steps over the slash: "maps/q.bsp" under "maps" is listed as "q.bsp".
        nfiles = FS_AddFileToList(pathLength ? name + pathLength + 1 : name, list, nfiles);
    }
    return nfiles;
}

char **FS_ListFilteredFiles(const char *path, const char *extension, const char *filter, int *numfiles) {
    FS_CheckInit();
    *numfiles = 0;
    if (!path) return nullptr;
    if (!extension) extension = "";

    int pathLength = (int)strlen(path);
    // A trailing slash is left out of the length only; the path string itself is not changed.
    if (pathLength && (path[pathLength - 1] == '\\' || path[pathLength - 1] == '/')) pathLength--;
    int pathDepth = FS_CountSeparators(path, (int)strlen(path));

    static char *list[MAX_FOUND_FILES];
    int nfiles = 0;
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next) {
        if (s->pak) {
            if (!FS_PakIsPure(s->pak)) continue;
            nfiles = FS_ListPakMembers(s->pak, path, pathLength, pathDepth, extension, filter, list, nfiles);
            continue;
        }
        // While a server pak list is set, loose directories are skipped unless the extension asked
        // for is "fcf".
        if (fsState.numServerPaks && K_stricmp(extension, "fcf")) continue;
        const dirEntry_s *dir = s->directory;
        int numSys = 0;
        char **sysFiles = Sys_ListFiles(FS_BuildOSPath(dir->path, dir->gameDir, path), extension, filter, &numSys, kfalse);
        for (int i = 0; i < numSys; i++) nfiles = FS_AddFileToList(sysFiles[i], list, nfiles);
        Sys_FreeFileList(sysFiles);
    }

    *numfiles = nfiles;
    if (!nfiles) return nullptr;
    // One extra element holds the null that FS_FreeFileList uses to find the end.
    char **out = (char **)Z_Malloc((nfiles + 1) * (int)sizeof(char *), TAG_FILESYS, kfalse);
    memcpy(out, list, nfiles * sizeof(char *));
    out[nfiles] = nullptr;
    return out;
}

char **FS_ListFiles(const char *path, const char *extension, int *numfiles) {
    return FS_ListFilteredFiles(path, extension, nullptr, numfiles);
}

void FS_FreeFileList(char **list) {
    FS_CheckInit();
    if (!list) return;
    for (int i = 0; list[i]; i++) Z_Free(list[i]);
    Z_Free(list);
}

// Insertion sort of the pointers, in place. The scan passes over equal names, so they keep their
// order.
void FS_SortFileList(char **filelist, int numfiles) {
    for (int i = 1; i < numfiles; i++) {
        char *name = filelist[i];
        int j = 0;
        while (j < i && FS_PathCmp(filelist[j], name) <= 0) j++;
        // Moves elements j to i - 1 up by one, overwriting element i, whose pointer is already
        // held in name.
        memmove(&filelist[j + 1], &filelist[j], (i - j) * sizeof(char *));
        filelist[j] = name;
    }
}

int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize) {
    *listbuf = 0;
    // "$modlist" is a reserved word here, not a directory.
    if (!K_stricmp(path, "$modlist")) return FS_GetModList(listbuf, bufsize);

    int nFiles = 0, nTotal = 0;
    char **list = FS_ListFiles(path, extension, &nFiles);
    int copied = 0;
    for (int i = 0; i < nFiles; i++) {
        int nLen = (int)strlen(list[i]) + 1;
        // Stops at the first name that does not fit and returns the number copied, not the number
        // found. With bufsize 16 and names of 5 characters, the totals tested are 7, 13 and 19, so
        // two are copied.
        if (nTotal + nLen + 1 >= bufsize) break;
        strcpy(listbuf, list[i]);
        listbuf += nLen;
        nTotal += nLen;
        copied++;
    }
    FS_FreeFileList(list);
    return copied;
}

void FS_FilenameCompletion(const char *dir, const char *ext, kboolean stripExt, void (*callback)(const char *s),
                           kboolean) {
    int nfiles = 0;
    char **filenames = FS_ListFilteredFiles(dir, ext, nullptr, &nfiles);
    FS_SortFileList(filenames, nfiles);
    for (int i = 0; i < nfiles; i++) {
        FS_ConvertPath(filenames[i]);
        char filename[MAX_STRING_CHARS];
        // The extension is stripped from a local copy, which is valid only during the callback.
        K_strncpyz(filename, filenames[i], sizeof(filename));
        if (stripExt) COM_StripExtension(filename, filename, sizeof(filename));
        callback(filename);
    }
    FS_FreeFileList(filenames);
}

// ktrue when base/dir holds at least one pk3.
static kboolean FS_DirectoryHasPaks(const char *base, const char *dir) {
    if (!base[0]) return kfalse;
    int n = 0;
    char **paks = Sys_ListFiles(FS_BuildOSPath(base, dir, ""), ".pk3", nullptr, &n, kfalse);
    Sys_FreeFileList(paks);
    return n > 0;
}

int FS_GetModList(char *listbuf, int bufsize) {
    *listbuf = 0;
    const char *roots[] = {fsState.homepath->string, fsState.basepath->string, fsState.cdpath->string};
    static char *dirs[3 * MAX_FOUND_FILES];
    char **lists[3] = {};
    int numDirs = 0;
    for (int r = 0; r < 3; r++) {
        int n = 0;
        lists[r] = Sys_ListFiles(roots[r], "/", nullptr, &n, ktrue);
        // dirs borrows these pointers, so the three lists must stay alive until the loop over the
        // mods is done.
        for (int i = 0; i < n; i++) dirs[numDirs++] = lists[r][i];
    }

    int nMods = 0, nTotal = 0;
    for (int i = 0; i < numDirs; i++) {
        const char *name = dirs[i];
        bool seen = false;
        // A directory found under several roots is considered only once, at its first appearance.
        for (int j = 0; j < i && !seen; j++) seen = !K_stricmp(dirs[j], name);
        if (seen || name[0] == '.') continue;
        if (!FS_DirectoryHasPaks(fsState.basepath->string, name) && !FS_DirectoryHasPaks(fsState.cdpath->string, name) &&
            !FS_DirectoryHasPaks(fsState.homepath->string, name))
            continue;

        char description[MAX_OSPATH] = "";
        fileHandle_t f;
        // Read by server path because the mod's directory need not be in the current search list.
        int len = FS_SV_FOpenFileRead(va("%s/description.txt", name), &f);
        if (len > 0 && f) {
            // At most 48 bytes are used, which leaves room in the buffer for the terminator.
            int n = len < 48 ? len : 48;
            FS_Read(description, n, f);
            description[n] = 0;
        }
        if (f) FS_FCloseFile(f);
        bool isBase = !K_stricmp(name, BASEGAME);
        if (!description[0])
            K_strncpyz(description, isBase ? TX_GetString("MENUS_VESSI_LYCEON") : name, sizeof(description));

        // The base game is listed under an empty name, so its entry begins with a lone zero byte.
        const char *listedName = isBase ? "" : name;
        int nameLen = (int)strlen(listedName) + 1;
        int descLen = (int)strlen(description) + 1;
        // Each mod takes two strings, name then description: "foo" and "Foo mod" need 4 + 8 = 12
        // bytes. The first pair that does not fit ends the list, and the cleanup below still runs.
        if (nTotal + nameLen + descLen + 2 >= bufsize) break;
        memcpy(listbuf, listedName, nameLen);
        memcpy(listbuf + nameLen, description, descLen);
        listbuf += nameLen + descLen;
        nTotal += nameLen + descLen;
        nMods++;
    }
    for (int r = 0; r < 3; r++) Sys_FreeFileList(lists[r]);
    return nMods;
}

// A nonzero com_buildScript makes every name cacheable; otherwise only names containing a forward
// slash are.
kboolean FS_FileCacheable(const char *filename) {
    if (Cvar_VariableIntegerValue("com_buildScript")) return ktrue;
    return strchr(filename, '/') != nullptr;
}

int FS_WriteToTemporaryFile(const void *, size_t, char **) { return 0; }
