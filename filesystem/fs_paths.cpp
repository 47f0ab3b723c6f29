// Name comparison, OS path building and the guards every writer applies.
#include "filesystem/fs_local.h"

#include "platform/sys_public.h"

#include <cstring>

// The filesystem's one character folding: a-z compare as A-Z and ':' and '\'
// as '/'. Bytes are taken as signed characters (archive sort order).
static int FS_FoldChar(int c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == ':' || c == '\\') c = '/';
    return c;
}

// Gives 0 for equal and 1 for any difference, so it cannot be used for sorting; FS_PathCmp gives
// the order. The terminating NUL is compared too, so a name differs from its own prefix.
int FS_FilenameCompare(const char *s1, const char *s2) {
    int c1, c2;
    do {
        c1 = FS_FoldChar((signed char)*s1++);
        c2 = FS_FoldChar((signed char)*s2++);
        if (c1 != c2) return 1;
    } while (c1);
    return 0;
}

// Folding to upper case decides where "_" (95) sorts: "a_b" comes after "aab", because "a" is
// compared as "A" (65).
int FS_PathCmp(const char *s1, const char *s2) {
    int c1, c2;
    do {
        c1 = FS_FoldChar((signed char)*s1++);
        c2 = FS_FoldChar((signed char)*s2++);
        if (c1 < c2) return -1;
        if (c1 > c2) return 1;
    } while (c1);
    return 0;
}

// Works in place: dst never gets ahead of src, as a run of separators shrinks to one "/". "a//b"
// becomes "a/b"; a ":" is left alone.
void FS_ReplaceSeparators(char *path) {
    char *dst = path;
    bool lastWasSep = false;
    for (const char *src = path; *src; src++) {
        if (*src == '/' || *src == '\\') {
            if (!lastWasSep) *dst++ = '/';
            lastWasSep = true;
        } else {
            *dst++ = *src;
            lastWasSep = false;
        }
    }
    *dst = 0;
}

// Replaces one for one, so the length stays the same and runs are not merged, unlike
// FS_ReplaceSeparators.
void FS_ConvertPath(char *s) {
    for (; *s; s++)
        if (*s == '\\' || *s == ':') *s = '/';
}

// Needs a separator after the dots, so "a..b" passes here while FS_IsRelativePath refuses it.
int FS_CheckDirTraversal(const char *checkdir) {
    return strstr(checkdir, "../") || strstr(checkdir, "..\\");
}

kboolean FS_IsRelativePath(const char *path) {
    return strstr(path, "..") || strstr(path, "::");
}

kboolean FS_RefuseRelativePath(const char *ospath) {
    if (!FS_IsRelativePath(ospath)) return kfalse;
    Com_Printf("WARNING: refusing to create relative path \"%s\"\n", ospath);
    return ktrue;
}

void FS_CheckFilenameIsMutable(const char *filename, const char *function) {
    if (COM_CompareExtension(filename, ".so") || COM_CompareExtension(filename, ".pk3"))
        Com_Error(ERROR_FATAL, "%s: Not allowed to manipulate '%s' due to %s extension", function,
                  filename, COM_GetExtension(filename));
}

char *FS_BuildOSPath(const char *base, const char *game, const char *qpath) {
    // Four results stay valid at a time; the fifth call overwrites the first. Callers that keep a
    // path longer must copy it.
    static char ospath[4][MAX_OSPATH];
    static int toggle;
    char temp[MAX_OSPATH];

    if (!game || !game[0]) game = fsState.gamedir;
    Com_sprintf(temp, sizeof(temp), "/%s/%s", game, qpath);
    // Only the game and name part is normalised; base is put in front as given.
    FS_ReplaceSeparators(temp);
    char *out = ospath[toggle++ & 3];
    Com_sprintf(out, MAX_OSPATH, "%s%s", base, temp);
    return out;
}

// fs_basepath + "/base/" + qpath; nothing in the server calls it.
char *FS_BuildOSPath(const char *qpath) {
    // These buffers are separate from those of the three-argument form, so calls to one do not
    // overwrite results of the other.
    static char ospath[4][MAX_OSPATH];
    static int toggle;
    char temp[MAX_OSPATH];

    if (*qpath == '/' || *qpath == '\\') qpath++;
    Com_sprintf(temp, sizeof(temp), "/" BASEGAME "/%s", qpath);
    FS_ReplaceSeparators(temp);
    char *out = ospath[toggle++ & 3];
    // Before the base path cvar exists, the result starts at "/base/".
    Com_sprintf(out, MAX_OSPATH, "%s%s", fsState.basepath ? fsState.basepath->string : "", temp);
    return out;
}

int FS_CreatePath(const char *OSPath) {
    if (FS_RefuseRelativePath(OSPath)) return 1;

    // The loop cuts the string at each separator, so it works on a copy of the caller's constant
    // path.
    char path[MAX_OSPATH];
    K_strncpyz(path, OSPath, sizeof(path));
    FS_ReplaceSeparators(path);
    // Every parent directory; the last component is a file name.
    for (char *ofs = path + 1; *ofs; ofs++) {
        if (*ofs != '/') continue;
        *ofs = 0;
        // For "/home/q/a.cfg" this is called with "/home" and then "/home/q". Parents that already
        // exist are passed as well, so Sys_Mkdir has to report success for them.
        if (!Sys_Mkdir(path)) Com_Error(ERROR_FATAL, "FS_CreatePath: failed to create path \"%s\"", path);
        *ofs = '/';
    }
    return 0;
}
