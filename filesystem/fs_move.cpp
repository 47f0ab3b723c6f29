// Copying, moving and removing files under the home path, with the same
// refusals as the writers.
#include "filesystem/fs_local.h"

#include "platform/sys_public.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Deletes, copies and renames files, taking either a finished OS path or a name that is joined to
// the home path first. The functions for home names build the OS path and pass it on, and both
// renames end in FS_MoveFile, which falls back to FS_CopyFile. Names go through the extension
// guard before anything is deleted or moved, and a hit there is ERROR_FATAL, not a return code.
void FS_Remove(const char *osPath) {
    FS_CheckFilenameIsMutable(osPath, "FS_Remove");
    remove(osPath);
}

void FS_HomeRemove(const char *homePath) {
    FS_CheckFilenameIsMutable(homePath, "FS_HomeRemove");
    remove(FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, homePath));
}

// Files go first, then subdirectories depth first, and the directory itself last, because rmdir
// only removes an empty one. A file with a guarded extension stops the walk with ERROR_FATAL, and
// what was deleted before it stays deleted.
void FS_Rmdir(const char *osPath, kboolean recursive) {
    FS_CheckFilenameIsMutable(osPath, "FS_Rmdir");
    if (recursive) {
        int numfiles = 0;
        char **filesToRemove = Sys_ListFiles(osPath, "", nullptr, &numfiles, kfalse);
        for (int i = 0; i < numfiles; i++) {
            char fileOsPath[MAX_OSPATH];
            Com_sprintf(fileOsPath, sizeof(fileOsPath), "%s/%s", osPath, filesToRemove[i]);
            FS_Remove(fileOsPath);
        }
        Sys_FreeFileList(filesToRemove);

        int numdirs = 0;
        char **directories = Sys_ListFiles(osPath, "/", nullptr, &numdirs, kfalse);
        for (int i = 0; i < numdirs; i++) {
            // Following "." would recurse into the same directory without end, and ".." would
            // climb out and delete the parent's contents.
            if (!strcmp(directories[i], ".") || !strcmp(directories[i], "..")) continue;
            char directoryOsPath[MAX_OSPATH];
            Com_sprintf(directoryOsPath, sizeof(directoryOsPath), "%s/%s", osPath, directories[i]);
            FS_Rmdir(directoryOsPath, ktrue);
        }
        Sys_FreeFileList(directories);
    }
    rmdir(osPath);
}

void FS_HomeRmdir(const char *homePath, kboolean recursive) {
    FS_CheckFilenameIsMutable(homePath, "FS_HomeRmdir");
    FS_Rmdir(FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, homePath), recursive);
}

void FS_CopyFile(const char *fromOSPath, const char *toOSPath) {
    FS_CheckFilenameIsMutable(fromOSPath, "FS_CopyFile");
    Com_Printf("copy %s to %s\n", fromOSPath, toOSPath);

    if (strstr(fromOSPath, "journal.dat") || strstr(fromOSPath, "journaldata.dat")) {
        Com_Printf("Ignoring journal files\n");
        return;
    }

    // The source is read whole and closed before the target is opened, since "wb" truncates at
    // once. A source that cannot be opened ends the copy silently.
    FILE *f = fopen(fromOSPath, "rb");
    if (!f) return;
    long len = FS_fplength(f);
    if (len == -1) Com_Error(ERROR_FATAL, "Bad file length in FS_CopyFile()");
    // An empty file still asks for one byte, because malloc(0) may return null. The read and write
    // of 0 bytes then match len, and an empty target is created.
    byte *buf = (byte *)malloc(len > 0 ? len : 1);
    if ((long)fread(buf, 1, len, f) != len) Com_Error(ERROR_FATAL, "Short read in FS_Copyfiles()\n");
    fclose(f);

    if (FS_RefuseRelativePath(toOSPath)) {
        free(buf);
        return;
    }
    // fopen does not create directories, so the parents must exist first.
    FS_CreatePath(toOSPath);
    f = fopen(toOSPath, "wb");
    if (!f) {
        free(buf);
        return;
    }
    if ((long)fwrite(buf, 1, len, f) != len) Com_Error(ERROR_FATAL, "Short write in FS_Copyfiles()\n");
    fclose(f);
    free(buf);
}

// Renames from to to; when rename fails, copies and removes the source.
static int FS_MoveFile(const char *from, const char *to) {
    // rename fails between two filesystems, for example, and then the bytes have to be copied. On
    // that path the result is that of removing the source.
    if (!rename(from, to)) return 0;
    FS_CopyFile(from, to);
    FS_CheckFilenameIsMutable(from, "FS_Remove");
    return remove(from);
}

int FS_Rename(const char *from, const char *to) {
    FS_CheckInit();
    char fromOSPath[MAX_OSPATH], toOSPath[MAX_OSPATH];
    // FS_BuildOSPath returns one of a few rotating static buffers, so both paths are copied before
    // further calls can reuse them.
    K_strncpyz(fromOSPath, FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, from), sizeof(fromOSPath));
    K_strncpyz(toOSPath, FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, to), sizeof(toOSPath));
    if (fsState.debug->integer) Com_Printf("FS_Rename: %s --> %s\n", fromOSPath, toOSPath);
    FS_CheckFilenameIsMutable(toOSPath, "FS_Rename");
    return FS_MoveFile(fromOSPath, toOSPath);
}

int FS_SV_Rename(const char *from, const char *to, kboolean safe) {
    FS_CheckInit();
    char fromOSPath[MAX_OSPATH], toOSPath[MAX_OSPATH];
    // No game directory is inserted here: the names are relative to the home path itself.
    K_strncpyz(fromOSPath, FS_ServerPath(fsState.homepath->string, from), sizeof(fromOSPath));
    K_strncpyz(toOSPath, FS_ServerPath(fsState.homepath->string, to), sizeof(toOSPath));
    if (fsState.debug->integer) Com_Printf("FS_SV_Rename: %s --> %s\n", fromOSPath, toOSPath);
    // Without safe the target may carry a guarded extension. The source is still checked if the
    // move falls back to copying.
    if (safe) FS_CheckFilenameIsMutable(toOSPath, "FS_SV_Rename");
    return FS_MoveFile(fromOSPath, toOSPath);
}
