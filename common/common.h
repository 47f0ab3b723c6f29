// The common runtime's entry points: start-up and frame, errors and printing,
// zone and hunk memory, events. Every subsystem includes this header.
//
// Threading: one thread; the only asynchronous entry is a POSIX signal.
// Errors: once `dedicated` exists every Com_Error ends the process (status 3),
// so nothing a peer sends may reach one.
//
// Layers: this library (with the platform primitives) is the bottom of the
// process and calls nothing above it. What it needs from above is registered
// here by its owner: the filesystem's services (comFileServices_s), the
// server's shutdown, the zone's release hooks and the hunk-clear hooks.
// Start-up, the frame and shutdown (Com_Init, Com_Frame, Com_Shutdown,
// Com_EventLoop) are the spine, a target of their own above every library.
#pragma once

#include "common/k_shared.h"
#include "common/cvar.h"
#include "common/cmd.h"

// ---- errors and printing ----
typedef enum {
    ERROR_FATAL = 0,
    ERROR_DROP = 1,
    ERROR_SERVERDISCONNECT = 2,
    ERROR_DISCONNECT = 3,
} errorCode_t;

// Every printed text may carry what peers sent (names, commands, user info):
// control characters other than line feed and the chat marker reach neither
// the terminal nor the log nor a remote console; they are printed as '?'.
#define CHAT_MARKER 0x19  // separates a chat line's speaker from the text; inert on terminals
void Com_Printf(const char *fmt, ...) K_PRINTF(1, 2);
void Com_DPrintf(const char *fmt, ...) K_PRINTF(1, 2);
// Prints that a peer's packet causes (oversize packets, fragment and
// sequence errors, ...) share one limit of PEER_PRINTS_PER_SECOND lines per
// 1000 ms window; the rest are dropped, and the first print of a later
// window is preceded by one "... %i more messages from peers suppressed\n".
#define PEER_PRINTS_PER_SECOND 20
void Com_PeerPrintf(const char *fmt, ...) K_PRINTF(1, 2);
// The limit itself, at time now (ms, any clock that only moves forward):
// ktrue when a peer print may go out; *suppressed receives the count of
// prints dropped since the last one allowed (0 when none).
kboolean Com_PeerPrintAllowed(int now, int *suppressed);
void Com_OPrintf(const char *fmt, ...) K_PRINTF(1, 2);
K_NORETURN void Com_Error(int code, const char *fmt, ...) K_PRINTF(2, 3);
void Com_CatchError(int code);
// The quick-repeat rule of Com_Error, which calls it with Sys_Milliseconds:
// an error less than 100 ms after the one before (by `now`) is a quick
// repeat, anything later ends the burst; the fourth quick repeat in a row,
// the fifth error of the burst, is fatal (ktrue).
kboolean Com_ErrorQuickRepeat(int now);
// Forgets the burst, as after a long pause (the fuzz harness, after each
// refusal it caught).
void Com_ResetErrorRepeats(void);

// Shutdown hooks of the error and signal paths, registered from above (unset:
// the step is skipped). The server shutdown (SV_Shutdown, registered by
// SV_Init) runs in Com_Error's fatal path, in Com_CatchError and in the
// signal shutdown; the common shutdown (Com_Shutdown, registered by Com_Init)
// follows it in the fatal path.
typedef void (*comServerShutdown_t)(const char *finalMessage);
typedef void (*comShutdown_t)(void);
void Com_SetServerShutdown(comServerShutdown_t shutdown);
void Com_SetCommonShutdown(comShutdown_t shutdown);
// The server shutdown of the error and signal paths; nothing when unset.
void Com_ShutdownServer(const char *finalMessage);
// Redirects every print into buffer (size bytes with its NUL) until
// Com_EndRedirect; flush receives the buffer whenever it fills.
void Com_BeginRedirect(char *buffer, int buffersize, void (*flush)(char *));
void Com_EndRedirect(void);
// "DROPPED", "DISCONNECTED" or "UNKNOWN", as error messages name codes.
const char *Com_ErrorCodeName(int code);
// Closes the console log "kconsole.log" and turns `logfile` off.
void Com_ShutdownLogFile(void);

// ---- start-up, frame and shutdown (the spine, above every library) ----
void Com_Init(char *commandLine);
void Com_Frame(void);
void Com_Shutdown(void);
void Com_Quit_f(void);
void Com_WriteConfiguration(void);
void Com_WriteConfigToFile(const char *filename);
int Com_ModifyMsec(int msec);
int Com_TimeVal(int minMsec);

// ---- the command line's console lines (com_cmdline.cpp) ----
kboolean Com_SafeMode(void);
void Com_StartupVariable(const char *match);
kboolean Com_AddStartupCommands(void);
void Com_ParseCommandLine(char *commandLine);

void Com_RandomBytes(byte *string, int len);

// Broken-down local time, filled field by field from the system's record.
typedef struct ktime_s {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} ktime_t;
static_assert(sizeof(ktime_s) == 36 && offsetof(ktime_s, tm_isdst) == 32,
              "ktime_s is shared with game modules: nine int32 values");
int Com_RealTime(ktime_t *qtime);

#define MAX_CONSOLE_LINES 32

// ---- the runtime's state (one instance of each, com_state.cpp) ----
// The cvars of the common runtime that every layer reads; the spine's
// start-up creates them (Com_Init), so each is null before that.
struct comCvars_s {
    cvar_s *developer;
    cvar_s *dedicated;
    cvar_s *homepath;
    cvar_s *logfile;
    cvar_s *timescale;
    cvar_s *fixedtime;
    cvar_s *speeds;
    cvar_s *sv_running;
    cvar_s *ansiColor;
    cvar_s *busyWait;
    cvar_s *affinity;
    cvar_s *version;
    cvar_s *sv_paused;
    cvar_s *cl_paused;
    cvar_s *showtrace;
    cvar_s *timedemo;
    cvar_s *cameraMode;
    cvar_s *optvehtrace;
    cvar_s *cl_running;
    cvar_s *buildScript;
    cvar_s *bootlogo;
    cvar_s *journal;  // Com_InitJournaling
};
extern comCvars_s comCvars;

// The process-wide runtime state: the frame clock and counters, the error
// state, the command line's console lines, the journal and the platform's
// terminal flags.
struct comState_s {
    int frameTime;
    int frameNumber;
    int fullyInitialized;
    int errorEntered;
    char errorMessage[4096];
    // Console lines of the command line: each points into the joined buffer,
    // cut in place with NUL bytes (Com_ParseCommandLine).
    char *consoleLines[MAX_CONSOLE_LINES];
    int numConsoleLines;
    int timeGame, timeFrontend, timeBackend;
    int traces, brushTraces, patchTraces, pointContents;
    fileHandle_t journalFile;
    fileHandle_t journalDataFile;
    // Standard input is a terminal and TERM is neither "raw" nor "dumb"; set
    // by Sys_PlatformInit before CON_Init runs.
    kboolean stdinIsATTY;
    // Mirror of the read-only `com_minimized` cvar (always 0 on this server).
    int minimized;
};
extern comState_s comState;

// ---- zone memory ----
typedef enum {
    TAG_ALL, TAG_BOTLIB, TAG_CLIENTS, TAG_BOTGAME, TAG_DOWNLOAD, TAG_GENERAL,
    TAG_CLIPBOARD, TAG_SND_MP3STREAMHDR, TAG_SND_DYNAMICMUSIC, TAG_BSP_DISKIMAGE,
    TAG_VM, TAG_SPECIAL_MEM_TEST, TAG_HUNK_MARK1, TAG_HUNK_MARK2, TAG_EVENT,
    TAG_FILESYS, TAG_MORROW2, TAG_MORROW2_GORE, TAG_LISTFILES, TAG_AMBIENTSET,
    TAG_STATIC, TAG_SMALL, TAG_MODEL_MD3, TAG_MODEL_MRM, TAG_MODEL_MRA,
    TAG_SKARN, TAG_SKARN2, TAG_SKARN3, TAG_SKARN4, TAG_SKARN5, TAG_SHADERTEXT,
    TAG_SND_RAWDATA, TAG_TEMP_WORKSPACE, TAG_TEMP_PNG, TAG_TEXTPOOL, TAG_IMAGE_T,
    TAG_INFLATE, TAG_DEFLATE, TAG_BSP, TAG_GRIDMESH, TAG_POINTCACHE, TAG_TERRAIN,
    TAG_R_TERRAIN, TAG_RESAMPLE, TAG_CM_TERRAIN, TAG_CM_TERRAIN_TEMP,
    TAG_TEMP_IMAGE, TAG_VM_ALLOCATED, TAG_TEMP_HUNKALLOC, TAG_AVI, TAG_MINIZIP,
    TAG_COUNT
} zoneTag_t;

// A negative size is a fatal error; size 0 returns one shared static block.
void *Z_Malloc(int iSize, zoneTag_t eTag, kboolean bZeroit, int iAlign = 4);
void *S_Malloc(int iSize);
void Z_Free(void *ptr);
int Z_Size(void *pvAddress);
void Z_MorphMallocTag(void *pvAddress, zoneTag_t eDesiredTag);
int Z_MemSize(zoneTag_t eTag);
void Z_TagFree(zoneTag_t eTag);
void Z_Validate(void);
char *CopyString(const char *in);
void Com_InitZoneMemory(void);
void Com_InitZoneMemoryVars(void);
void Com_ShutdownZoneMemory(void);
void Com_TouchMemory(void);
// Allocator hooks of the zip reader (TAG_MINIZIP).
extern "C" void *corvane_minizip_malloc(size_t size);
extern "C" void corvane_minizip_free(void *ptr);

typedef enum { h_high, h_low, h_dontcare } ha_pref;
void *Hunk_Alloc(int size, ha_pref preference);
void Hunk_SetMark(void);
kboolean Hunk_CheckMark(void);
kboolean Com_TheHunkMarkHasBeenMade(void);
void Hunk_ClearToMark(void);
void Hunk_Clear(void);
int Hunk_MemoryRemaining(void);
void *Hunk_AllocateTempMemory(int size);
void Hunk_FreeTempMemory(void *buf);
void Hunk_ClearTempMemory(void);
void Com_InitHunkMemory(void);
void Com_ShutdownHunkMemory(void);

// Memory hooks, registered once per process by the owners of what they free;
// registering the same function twice is a no-op.
// Out of memory, Z_Malloc calls the release hooks in registration order,
// stopping at the first that freed something, waits a second and tries again;
// when none freed anything the allocation fails (fatal). The collision
// model's cached map is the first (SV_Init registers it).
typedef kboolean (*zoneReleaseHook_t)(void);  // ktrue when it freed something
void Z_AddReleaseHook(zoneReleaseHook_t hook);
// Hunk_Clear: the BEFORE_FREE hooks (the game-module shutdown), the hunk tag
// reset, both hunk tags freed, the AFTER_FREE hooks, then VM_Clear; each
// phase in registration order.
enum hunkClearPhase_t { HUNK_CLEAR_BEFORE_FREE, HUNK_CLEAR_AFTER_FREE };
typedef void (*hunkClearHook_t)(void);
void Hunk_AddClearHook(hunkClearPhase_t phase, hunkClearHook_t hook);

// ---- system events and the journal ----
typedef enum {
    SEV_NONE = 0, SEV_KEY, SEV_CHAR, SEV_MOUSE, SEV_JOYSTICK_AXIS, SEV_CONSOLE
} sysEventType_t;

typedef struct sysEvent_s {
    int time;
    int type;  // sysEventType_t
    int value, value2;
    int ptrLength;
    void *ptr;  // TAG_EVENT block owned by whoever takes the event
} sysEvent_t;
// The journal stores the record exactly as in memory.
static_assert(sizeof(sysEvent_s) == 24, "sysEvent_s is a 24-byte journal record");

void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int ptrLength, void *ptr);
sysEvent_s Sys_GetEvent(void);
void Com_InitPushEvent(void);
void Com_PushEvent(sysEvent_s *event);
sysEvent_s Com_GetRealEvent(void);
sysEvent_s Com_GetEvent(void);
int Com_EventLoop(void);
int Com_Milliseconds(void);
void Com_InitJournaling(void);

// ---- checksums (MD4 block checksum) ----
unsigned Com_BlockChecksum(const void *buffer, int length);
const char *Com_MD5File(const char *filename, int length, const char *prefix, int prefixLength);

struct netadr_s;
struct msg_s;
// The spine's packet entry: the server's packet handling, timed under
// `com_speeds` 3 (the network layer's packet handler, NET_SetPacketHandler).
void Com_RunAndTimeServerPacket(netadr_s *evFrom, msg_s *buf);

// ---- the filesystem, as the runtime below it sees it ----
// "exec", the console log, the journal, Com_MD5File, file-name completion,
// the pure-list reset after an error and the module loader's paths reach the
// filesystem through this table, which the filesystem fills when it starts
// (FS_Startup). Until then every slot is null: "exec" finds no file, nothing
// is logged or journaled, completion lists nothing, Com_MD5File reads
// nothing, and module paths are joined as "base/game/file".
struct comFileServices_s {
    kboolean (*Initialized)(void);
    long (*ReadFile)(const char *qpath, void **buffer);
    void (*FreeFile)(void *buffer);
    int (*FOpenFileRead)(const char *qpath, fileHandle_t *file, kboolean uniqueFILE);
    fileHandle_t (*FOpenFileWrite)(const char *qpath, kboolean safe);
    int (*SV_FOpenFileRead)(const char *filename, fileHandle_t *fp);
    int (*Read)(void *buffer, int len, fileHandle_t f);
    int (*Write)(const void *buffer, int len, fileHandle_t f);
    int (*FCloseFile)(fileHandle_t f);
    void (*ForceFlush)(fileHandle_t f);
    void (*FilenameCompletion)(const char *dir, const char *ext, kboolean stripExt,
                               void (*callback)(const char *s), kboolean allowNonPureFilesOnDisk);
    void (*PureServerSetLoadedPaks)(const char *pakSums, const char *pakNames);
    char *(*BuildOSPath)(const char *base, const char *game, const char *qpath);
};
extern comFileServices_s com_fileServices;
