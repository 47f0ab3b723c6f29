// The filesystem's console commands: "path", "dir", "fdir", "touchFile" and
// "which". Registered by each start-up of the search list, removed by its
// shutdown.
#include "filesystem/fs_local.h"

#include <cstring>

// Shows the state of the search list and answers file queries typed at the console, either by
// walking fsState.searchpaths from its head or through the listing and open functions. Handlers
// take no parameters: they read their arguments with Cmd_Argc and Cmd_Argv and report with
// Com_Printf. A search entry with a null pak is a directory entry. One table binds names to
// handlers and serves both adding and removing, so the two stay in step.
void FS_Path_f(void) {
    Com_Printf("Current search path:\n");
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next) {
        if (s->pak) {
            Com_Printf("%s (%i files)\n", s->pak->archivePath, s->pak->memberCount);
            if (fsState.numServerPaks)
                Com_Printf(FS_PakIsPure(s->pak) ? "    on the pure list\n" : "    not on the pure list\n");
        } else {
            Com_Printf("%s%c%s\n", s->directory->path, '/', s->directory->gameDir);
        }
    }
    Com_Printf("\n");
    // Slot 0 is skipped because handle 0 stands for no file.
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (fsState.handles[i].plain || fsState.handles[i].zip) Com_Printf("handle %i: %s\n", i, fsState.handles[i].name);
}

static void FS_Dir_f(void) {
    // The count includes the command word itself, so "dir maps bsp" gives 3.
    if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
        Com_Printf("usage: dir <directory> [extension]\n");
        return;
    }
    char path[MAX_STRING_CHARS], extension[MAX_STRING_CHARS] = "";
    K_strncpyz(path, Cmd_Argv(1), sizeof(path));
    if (Cmd_Argc() == 3) K_strncpyz(extension, Cmd_Argv(2), sizeof(extension));

    Com_Printf("Directory of %s %s\n", path, extension);
    Com_Printf("---------------\n");
    int ndirs = 0;
    // Null comes back when nothing matches; ndirs is then 0, and FS_FreeFileList accepts null.
    char **dirnames = FS_ListFiles(path, extension, &ndirs);
    for (int i = 0; i < ndirs; i++) Com_Printf("%s\n", dirnames[i]);
    FS_FreeFileList(dirnames);
}

static void FS_NewDir_f(void) {
    if (Cmd_Argc() < 2) {
        Com_Printf("usage: fdir <filter>\n");
        Com_Printf("example: fdir *ffa*.bsp\n");
        return;
    }
    char filter[MAX_STRING_CHARS];
    K_strncpyz(filter, Cmd_Argv(1), sizeof(filter));

    Com_Printf("---------------\n");
    int ndirs = 0;
    // With a filter, pak members are matched by their whole name, so the empty path and extension
    // do not narrow them.
    char **dirnames = FS_ListFilteredFiles("", "", filter, &ndirs);
    FS_SortFileList(dirnames, ndirs);
    for (int i = 0; i < ndirs; i++) {
        FS_ConvertPath(dirnames[i]);
        Com_Printf("%s\n", dirnames[i]);
    }
    Com_Printf("%d files listed\n", ndirs);
    FS_FreeFileList(dirnames);
}

// Opening a file sets the reference flags of its pak.
static void FS_TouchFile_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("Usage: touchFile <file>\n");
        return;
    }
    fileHandle_t f;
    // The contents are not needed, so the handle is closed at once and its slot is free again.
    FS_FOpenFileRead(Cmd_Argv(1), &f, kfalse);
    if (f) FS_FCloseFile(f);
}

// Walks the whole search list, paks hidden by the pure list included.
static void FS_Which_f(void) {
    const char *filename = Cmd_Argv(1);
    if (!filename[0]) {
        Com_Printf("Usage: which <file>\n");
        return;
    }
    // One leading slash is dropped: "/maps/a.bsp" is looked up as "maps/a.bsp".
    if (*filename == '/' || *filename == '\\') filename++;
    if (FS_IsRelativePath(filename)) return;

    // The first hit ends the walk, so an earlier entry hides the same name in later ones.
    for (searchEntry_s *s = fsState.searchpaths; s; s = s->next) {
        if (s->pak) {
            if (FS_FindInPak(s->pak, filename)) {
                Com_Printf("File \"%s\" found in \"%s\"\n", filename, s->pak->archivePath);
                return;
            }
            continue;
        }
        const dirEntry_s *dir = s->directory;
        const char *netpath = FS_BuildOSPath(dir->path, dir->gameDir, filename);
        // Opening for reading doubles as the existence test, so an unreadable file counts as
        // absent here.
        FILE *fp = fopen(netpath, "rb");
        if (!fp) continue;
        fclose(fp);
        char buf[MAX_OSPATH];
        Com_sprintf(buf, sizeof(buf), "%s%c%s", dir->path, '/', dir->gameDir);
        FS_ReplaceSeparators(buf);
        Com_Printf("File \"%s\" found at \"%s\"\n", filename, buf);
        return;
    }
    Com_Printf("File not found: \"%s\"\n", filename);
}

// The row of nulls ends the table; the add and remove calls receive no count.
static const cmdList_s fs_commands[] = {
    {"path", "Lists search paths", FS_Path_f, nullptr},
    {"dir", "Lists a folder", FS_Dir_f, nullptr},
    {"fdir", "Lists a folder with filters", FS_NewDir_f, nullptr},
    {"touchFile", "Touches a file", FS_TouchFile_f, nullptr},
    {"which", "Determines which search path a file was loaded from", FS_Which_f, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void FS_AddCommands(void) { Cmd_AddCommandList(fs_commands); }

void FS_RemoveCommands(void) { Cmd_RemoveCommandList(fs_commands); }
