// The Unix platform layer: clock, randomness, identity, directories, sleeping,
// the terminal console and the console-output ring.
//
// Threading: one thread; signal handlers only set flags or take the direct
// exit path. Lists returned by Sys_ListFiles are zone memory owned by the
// caller (free with Sys_FreeFileList). Path and text results (Sys_Cwd,
// Sys_DefaultHomePath, Sys_GetCurrentUser, Sys_ConsoleInput) are static
// buffers valid until the same routine runs again.
//
// The clock is a signed 32-bit count of milliseconds that wraps after about
// 24.8 days: compare readings by subtracting them, never by ordering them.
// It reads the system's monotonic clock, so steps of the wall clock do not
// move it.
#pragma once

#include <cstdio>

#include "common/k_shared.h"

// ---- clock ----
int Sys_Milliseconds(bool baseTime = false);
int Sys_Milliseconds2(void);
// Microseconds from now until Sys_Milliseconds(false) reaches msec (0 when
// it has), from the same clock reading.
int Sys_MicrosecondsUntil(int msec);

// ---- identity and randomness ----
kboolean Sys_RandomBytes(byte *string, int len);
const char *Sys_GetCurrentUser(void);

// ---- files and paths ----
char **Sys_ListFiles(const char *directory, const char *extension, const char *filter,
                     int *numfiles, kboolean wantsubs);
void Sys_FreeFileList(char **list);
kboolean Sys_Mkdir(const char *path);
char *Sys_Cwd(void);
kboolean Sys_PathCmp(const char *path1, const char *path2);
const char *Sys_DefaultHomePath(void);
void Sys_SetBinaryPath(const char *path);
const char *Sys_BinaryPath(void);
void Sys_SetDefaultInstallPath(const char *path);
const char *Sys_DefaultInstallPath(void);
const char *Sys_DefaultAppPath(void);
const char *Sys_Basename(char *path);
const char *Sys_Dirname(char *path);
int Sys_FileTime(const char *path);

// ---- process ----
void Sys_PlatformInit(void);
void Sys_PlatformExit(void);
void Sys_Init(void);
// `com_affinity` is a hexadecimal mask of processors 0 to 63; 0 means every
// online processor (the only way to select those numbered 64 and above).
void Sys_SetProcessorAffinity(void);
void Sys_Sleep(int msec);
void Sys_AnsiColorPrint(const char *msg);
char *Sys_ConsoleInput(void);
char *Sys_GetClipboardData(void);
kboolean Sys_LowPhysicalMemory(void);
void Sys_Print(const char *msg);
K_NORETURN void Sys_Error(const char *error, ...) K_PRINTF(1, 2);
K_NORETURN void Sys_Quit(void);
K_NORETURN void Sys_Exit(int exitCode);
// The network's shutdown, which Sys_Exit runs first (the network registers
// NET_Shutdown when it configures its socket; unset: skipped).
void Sys_SetNetworkShutdown(void (*shutdown)(void));
void Sys_SigHandler(int signal);
void Sys_SnapVector(float *v);


// ---- terminal console and console-output ring ----
// On a terminal the cursor stays at the end of the line (left and right
// arrows do nothing) and the down arrow past the newest history entry clears
// the line. From a pipe, CON_Input returns one whole line at a time, at most
// MAX_STRING_CHARS - 1 characters; a longer line is dropped with a warning
// rather than run in pieces.
void CON_Init(void);
void CON_Shutdown(void);
char *CON_Input(void);
void CON_Print(const char *msg);
void CON_Hide(void);
void CON_SigCont(int signum);
void ConsoleLogAppend(const char *string);
void ConsoleLogWriteOut(FILE *fp);

// ---- platform internals shared by the console and the colour printer ----
// Writes every byte to a descriptor, waiting out EINTR and EAGAIN (standard
// input is non-blocking, and a terminal's descriptors often share that flag).
void Sys_WriteFully(int fd, const void *data, size_t length);

// ---- inert client, input, renderer and sound entry points ----
void CL_Shutdown(void);
void CL_InitKeyCommands(void);
void CL_StartHunkUsers(void);
void CL_FlushMemory(void);
void CL_MapLoading(void);
void CL_Disconnect(kboolean showMainMenu);
void CL_ConsolePrint(const char *text);
void CL_KeyEvent(int key, kboolean down, unsigned time);
void CL_CharEvent(int key);
void CL_MouseEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_Frame(int msec);
struct netadr_s;
struct msg_s;
void CL_PacketEvent(const netadr_s *from, msg_s *msg);
void CL_ForwardCommandToServer(const char *string);
void CL_Init(void);
kboolean CL_GameCommand(void);
kboolean UI_GameCommand(void);
kboolean CL_ConnectedToRemoteServer(void);
void Key_WriteBindings(fileHandle_t f);
void IN_Init(void);
void IN_Frame(void);
void IN_Shutdown(void);
void IN_Restart(void);
void RB_StageIteratorGeneric(void);
void RB_StageIteratorSky(void);
void R_IssuePendingRenderCommands(void);
kboolean SNDDMA_Init(void);
int SNDDMA_GetDMAPos(void);
void SNDDMA_Shutdown(void);
void SNDDMA_BeginPainting(void);
void SNDDMA_Submit(void);
int S_RegisterSound(const char *name);
kboolean SND_RegisterAudio_LevelLoadEnd(kboolean bDeleteEverythingNotUsedThisLevel);
int SND_FreeOldestSound(void);
void S_StartLocalSound(int sfxHandle, int channelNum);
void S_ClearSoundBuffer(void);
