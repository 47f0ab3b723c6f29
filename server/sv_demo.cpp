// Server-side demos: per client, the exact message stream the client is
// sent, as records of (sequence, length, bytes), ended by two -1 words.
// Automatic demos are filed by date, level and client and pruned by level.
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/com_bytes.h"
#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

// Records the messages sent to a client into a demo file and keeps the folders of automatic demos
// within a limit. SV_RecordDemo opens the file and writes a gamestate as the first record,
// SV_WriteDemoMessage appends while the client is recording, and SV_StopRecordDemo writes the end
// words and closes. The state lives in the client's demo record, where handle and recording flag
// are cleared together, also after a failed write. SV_BeginAutoRecordDemos starts a demo for each
// eligible client and then prunes old level folders, which are ordered by the time stamp in their
// names.
#define AUTODEMO_FOLDER "demos/autorecord"
#define MAX_LEAF_FOLDERS 500
// Each path takes a slot of this fixed size, so that qsort can move the paths as array elements.
#define LEAF_FOLDER_SIZE 4096

// Demo words are little-endian on every host.
static kboolean SV_WriteDemoInt(fileHandle_t f, int v) {
    byte b[4];
    ByteWriter w(b, sizeof(b));
    w.I32(v);
    return FS_Write(b, 4, f) == 4;
}

// Clearing the handle and the flag makes SV_WriteDemoMessage skip this client from now on, so a
// full disk is reported once and not for each message. The client number comes from the pointer's
// offset, so cl must lie in svs.clients.
static void SV_DemoWriteFailed(client_s *cl) {
    Com_Printf("WARNING: demo write failed for client %d; recording stopped.\n", (int)(cl - svs.clients));
    FS_FCloseFile(cl->demo.demofile);
    cl->demo.demofile = 0;
    cl->demo.demorecording = kfalse;
}

// The first write that fails skips the rest of the record and ends the recording.
static void SV_WriteDemoRecord(client_s *cl, int sequence, const byte *data, int length) {
    if (!SV_WriteDemoInt(cl->demo.demofile, sequence) || !SV_WriteDemoInt(cl->demo.demofile, length) ||
        (length > 0 && FS_Write(data, length, cl->demo.demofile) != length))
        SV_DemoWriteFailed(cl);
}

void SV_WriteDemoMessage(client_s *cl, msg_s *msg, int headerBytes) {
    if (!cl->demo.demorecording || !cl->demo.demofile) return;
    // The first headerBytes of the message are left out of both data and length: 120 used bytes
    // with a header of 4 give a record of 116.
    SV_WriteDemoRecord(cl, cl->netchan.outSequence, msg->data + headerBytes, msg->usedBytes - headerBytes);
}

void SV_StopRecordDemo(client_s *cl) {
    const int num = (int)(cl - svs.clients);
    if (!cl->demo.demorecording) {
        Com_Printf("Client %d is not recording a demo.\n", num);
        return;
    }
    if (cl->demo.demofile) {
        // The two words stand where a reader expects the next record's sequence and length.
        SV_WriteDemoInt(cl->demo.demofile, -1);
        SV_WriteDemoInt(cl->demo.demofile, -1);
        FS_FCloseFile(cl->demo.demofile);
    }
    cl->demo.demofile = 0;
    cl->demo.demorecording = kfalse;
    Com_Printf("Stopped demo for client %d.\n", num);
}

// The stamp is 14 digits and 5 separators, 19 characters in all. SV_FolderTime parses exactly this
// form from the end of a folder name, so the two must change together.
static void SV_LocalTimeText(char *buf, int size, time_t when) {
    struct tm t;
    localtime_r(&when, &t);
    strftime(buf, size, "%Y-%m-%d_%H-%M-%S", &t);
}

void SV_DemoFilename(char *buf, int bufSize) {
    char stamp[64];
    SV_LocalTimeText(stamp, sizeof(stamp), time(nullptr));
    Com_sprintf(buf, bufSize, "demo%s", stamp);
}

// Refuses a client that is already recording or not CS_ACTIVE. On success the file holds a
// complete gamestate before any later message is appended.
void SV_RecordDemo(client_s *cl, char *demoName) {
    if (cl->demo.demorecording) {
        Com_Printf("Already recording.\n");
        return;
    }
    if (cl->state != CS_ACTIVE) {
        Com_Printf("Client is not active.\n");
        return;
    }
    K_strncpyz(cl->demo.demoName, demoName, sizeof(cl->demo.demoName));
    char path[MAX_OSPATH];
    Com_sprintf(path, sizeof(path), "demos/%s.dm_%d", cl->demo.demoName, PROTOCOL_VERSION);
    Com_Printf("recording to %s.\n", path);
    cl->demo.demofile = FS_FOpenFileWrite(path);
    if (!cl->demo.demofile) {
        Com_Printf("ERROR: couldn't open.\n");
        return;
    }
    cl->demo.demorecording = ktrue;
    cl->demo.isBot = cl->netchan.peer.type == ADDRTYPE_BOT;
    cl->demo.demowaiting = ktrue;
    cl->demo.botReliableAcknowledge = cl->reliableSent;

    // Static to keep a buffer of this size off the stack; it is filled and written out within this
    // call.
    static byte buffer[GAMESTATE_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    // This gamestate goes only to the file, not to the client, so the live connection's
    // reliableSent is put back to what it was before the message was built.
    const int savedSent = cl->reliableSent;
    const kboolean fits = SV_CreateClientGameStateMessage(cl, &msg);
    cl->reliableSent = savedSent;
    // Written before the overflow test, so that a buffer with no room left for this last byte is
    // caught as well.
    MSG_WriteByte(&msg, SERVEROP_EOF);
    if (!fits || msg.overflowed) {
        // cut short, it would play back as if whole
        Com_Printf("WARNING: gamestate overflowed for %s; demo not recorded.\n", cl->name);
        FS_FCloseFile(cl->demo.demofile);
        cl->demo.demofile = 0;
        cl->demo.demorecording = kfalse;
        FS_HomeRemove(path);
        return;
    }
    // Numbered one below the next outgoing message: with outSequence at 57 the gamestate is stored
    // as 56 and comes before the first recorded message.
    SV_WriteDemoRecord(cl, cl->netchan.outSequence - 1, msg.data, msg.usedBytes);
}

// Removes line breaks and characters that paths or shells give a meaning.
static void SV_StripDemoNameChars(char *s) {
    static const char bad[] = "\n\r;:.?*<>|\\/\"";
    // Works in place, as the write position cannot pass the read position. Dropping slashes and
    // dots keeps a player or map name from adding folder levels; spaces, "-" and "_" stay, so time
    // stamps survive.
    char *out = s;
    for (char *p = s; *p; p++)
        if (!strchr(bad, *p)) *out++ = *p;
    *out = 0;
}

void SV_AutoRecordDemo(client_s *cl) {
    char startText[64], nowText[64], date[32];
    struct tm t;
    localtime_r(&sv.mapStartTime, &t);
    strftime(date, sizeof(date), "%Y/%m/%d", &t);
    SV_LocalTimeText(startText, sizeof(startText), sv.mapStartTime);
    SV_LocalTimeText(nowText, sizeof(nowText), time(nullptr));

    char level[MAX_OSPATH];
    // The stamp is the level's start and not the current time, so the demos of all clients on one
    // level share a folder, and pruning can order the folders by it.
    Com_sprintf(level, sizeof(level), "%s %s", svCvars.mapname->string, startText);
    SV_StripDemoNameChars(level);

    char playerName[MAX_NAME_LENGTH];
    // Cleaned in a copy, so the client's own name stays as it is.
    K_strncpyz(playerName, cl->name, sizeof(playerName));
    K_CleanStr(playerName);
    char file[MAX_OSPATH];
    Com_sprintf(file, sizeof(file), "%d %s %s %s", (int)(cl - svs.clients), playerName, svCvars.mapname->string, nowText);
    SV_StripDemoNameChars(file);

    char name[MAX_OSPATH];
    // The slashes in the date are joined in after the stripping and so make year, month and day
    // folders. SV_RecordDemo puts "demos/" in front, which places the file below AUTODEMO_FOLDER.
    Com_sprintf(name, sizeof(name), "autorecord/%s/%s/%s", date, level, file);
    SV_RecordDemo(cl, name);
}

// ---- pruning of automatic demo folders ----

int SV_FindLeafFolders(const char *baseFolder, char *result, int maxResults) {
    // Collects the folders that have no subfolders, depth first. A call that finds no subfolder
    // returns 0, which tells its caller to list that folder itself. With a null result the leaves
    // are only counted; the count never exceeds maxResults.
    int found = 0;
    int numDirs = 0;
    char **dirs = FS_ListFiles(baseFolder, "/", &numDirs);
    for (int i = 0; i < numDirs && found < maxResults; i++) {
        // Following these two entries would recurse without end.
        if (!strcmp(dirs[i], ".") || !strcmp(dirs[i], "..")) continue;
        char path[LEAF_FOLDER_SIZE];
        Com_sprintf(path, sizeof(path), "%s/%s", baseFolder, dirs[i]);
        // The recursion writes straight into the next free slots. The loop condition leaves it
        // room for at least one, so 0 means a folder without subfolders and not a full list.
        const int below = SV_FindLeafFolders(path, result ? result + found * LEAF_FOLDER_SIZE : nullptr,
                                             maxResults - found);
        if (below) {
            found += below;
        } else {
            if (result) K_strncpyz(result + found * LEAF_FOLDER_SIZE, path, LEAF_FOLDER_SIZE);
            found++;
        }
    }
    if (dirs) FS_FreeFileList(dirs);
    return found;
}

// Returns 0 for a folder name that does not end in a readable time stamp, which the comparator
// treats as having no time.
static time_t SV_FolderTime(const char *path) {
    const char *last = strrchr(path, '/');
    last = last ? last + 1 : path;
    const size_t len = strlen(last);
    // Without this test the parse below would start before the beginning of the name.
    if (len < 19) return 0;  // too short to carry a time
    struct tm t {};
    if (sscanf(last + len - 19, "%4d-%2d-%2d_%2d-%2d-%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec) != 6)
        return 0;
    // struct tm counts years from 1900 and months from 0. The -1 lets mktime work out daylight
    // saving itself, as the stamp was written in local time without saying.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const time_t v = mktime(&t);
    return v == (time_t)-1 ? 0 : v;
}

// Orders for qsort with the newest first. Folders without a time come after the dated ones, in
// reverse alphabetical order, and so are the first to be pruned.
int SV_DemoFolderTimeComparator(const void *arg1, const void *arg2) {
    const char *a = (const char *)arg1, *b = (const char *)arg2;
    const time_t ta = SV_FolderTime(a), tb = SV_FolderTime(b);
    if (!ta && !tb) return -strcmp(a, b);
    if (!ta) return 1;
    if (!tb) return -1;
    return ta > tb ? -1 : (ta < tb ? 1 : 0);
}

static kboolean SV_FolderEmpty(const char *folder) {
    int n = 0;
    char **files = FS_ListFiles(folder, "", &n);
    int real = 0;
    for (int i = 0; i < n; i++)
        if (strcmp(files[i], ".") && strcmp(files[i], "..")) real++;
    if (files) FS_FreeFileList(files);
    return real == 0;
}

static void SV_PruneAutoDemos(void) {
    // Must be at least 1, which SV_BeginAutoRecordDemos checks; with 0 the loop below would remove
    // the current level's folder too.
    const int keep = svCvars.autoDemoMaxMaps->integer;
    char *folders = (char *)Z_Malloc(MAX_LEAF_FOLDERS * LEAF_FOLDER_SIZE, TAG_FILESYS, ktrue);
    const int n = SV_FindLeafFolders(AUTODEMO_FOLDER, folders, MAX_LEAF_FOLDERS);
    qsort(folders, n, LEAF_FOLDER_SIZE, SV_DemoFolderTimeComparator);
    // The newest folders fill the first places, so with a limit of 10 and 12 folders found,
    // entries 10 and 11 are removed.
    for (int i = keep; i < n; i++) {
        char path[LEAF_FOLDER_SIZE];
        K_strncpyz(path, folders + i * LEAF_FOLDER_SIZE, sizeof(path));
        FS_HomeRmdir(path, ktrue);
        // Climbs from the removed level folder through day, month and year, removing each one left
        // empty. It stops at the first that still holds something, and at AUTODEMO_FOLDER, which
        // is kept.
        for (char *slash = strrchr(path, '/'); slash; slash = strrchr(path, '/')) {
            *slash = 0;
            if (!strcmp(path, AUTODEMO_FOLDER) || strlen(path) <= strlen(AUTODEMO_FOLDER)) break;
            if (!SV_FolderEmpty(path)) break;
            FS_HomeRmdir(path, kfalse);
        }
    }
    Z_Free(folders);
}

// Can be called repeatedly: clients already recording are passed over, so a later call picks up
// those who became active since.
void SV_BeginAutoRecordDemos(void) {
    if (!svCvars.autoDemo || !svCvars.autoDemo->integer || !svs.clients) return;
    for (int i = 0; i < svCvars.maxclients->integer; i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state != CS_ACTIVE || cl->demo.demorecording) continue;
        if (cl->netchan.peer.type == ADDRTYPE_BOT && !svCvars.autoDemoBots->integer) continue;
        SV_AutoRecordDemo(cl);
    }
    // Runs after the recordings have started, so the current level's folder exists and counts
    // towards the limit. A limit of 0 turns pruning off, and the flag stops later calls from
    // repeating it.
    if (!sv.autoDemoPruned && svCvars.autoDemoMaxMaps->integer >= 1) {
        SV_PruneAutoDemos();
        sv.autoDemoPruned = ktrue;
    }
}

// Goes by the recording flag alone, so demos started with the operator command are stopped too.
void SV_StopAutoRecordDemos(void) {
    if (!svCvars.autoDemo || !svCvars.autoDemo->integer || !svs.clients) return;
    for (int i = 0; i < svCvars.maxclients->integer; i++)
        if (svs.clients[i].demo.demorecording) SV_StopRecordDemo(&svs.clients[i]);
}

// ---- operator commands ----

void SV_Record_f(void) {
    if (!svs.clients) {
        Com_Printf("cannot record server demo - null svs.clients\n");
        return;
    }
    if (Cmd_Argc() > 3) {
        Com_Printf("record <demoname> <clientnum>\n");
        return;
    }
    client_s *cl = nullptr;
    // A named client is only range-checked here; SV_RecordDemo refuses it if it is inactive or
    // already recording. Without a number, the first active client not yet recording is taken.
    if (Cmd_Argc() == 3) {
        const int n = atoi(Cmd_Argv(2));
        if (n < 0 || n >= svCvars.maxclients->integer) {
            Com_Printf("Unknown client number %d.\n", n);
            return;
        }
        cl = &svs.clients[n];
    } else {
        for (int i = 0; i < svCvars.maxclients->integer && !cl; i++)
            if (svs.clients[i].state == CS_ACTIVE && !svs.clients[i].demo.demorecording) cl = &svs.clients[i];
        if (!cl) {
            Com_Printf("No active client could be found.\n");
            return;
        }
    }
    char name[MAX_OSPATH];
    if (Cmd_Argc() >= 2) {
        K_strncpyz(name, Cmd_Argv(1), sizeof(name));
    } else {
        SV_DemoFilename(name, sizeof(name));
        // Generated names change once per second, so a second demo within the same second would
        // get the name of the first.
        if (FS_FileExists(va("demos/%s.dm_%d", name, PROTOCOL_VERSION))) {
            Com_Printf("Record: Couldn't create a file\n");
            return;
        }
    }
    SV_RecordDemo(cl, name);
}

void SV_StopRecord_f(void) {
    if (!svs.clients) return;
    client_s *cl = nullptr;
    // Without exactly one argument, the recording client with the lowest number is stopped.
    if (Cmd_Argc() == 2) {
        const int n = atoi(Cmd_Argv(1));
        if (n < 0 || n >= svCvars.maxclients->integer) {
            Com_Printf("Unknown client number %d.\n", n);
            return;
        }
        cl = &svs.clients[n];
        if (!cl->demo.demorecording) {
            Com_Printf("Client %d is not recording a demo.\n", n);
            return;
        }
    } else {
        for (int i = 0; i < svCvars.maxclients->integer && !cl; i++)
            if (svs.clients[i].demo.demorecording) cl = &svs.clients[i];
        if (!cl) {
            Com_Printf("No demo being recorded.\n");
            return;
        }
    }
    SV_StopRecordDemo(cl);
}
