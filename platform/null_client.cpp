// The client, input, renderer and sound of a dedicated server do not exist;
// the engine still calls their entry points, which do nothing and return
// neutral values.
#include "platform/sys_public.h"
#include "common/common.h"

// ---- client ----
void CL_Shutdown(void) {}
void CL_Frame(int) {}
void CL_MouseEvent(int, int, int) {}
void CL_KeyEvent(int, kboolean, unsigned) {}
void CL_CharEvent(int) {}
void CL_JoystickEvent(int, int, int) {}
void CL_PacketEvent(const netadr_s *, msg_s *) {}
void CL_Disconnect(kboolean) {}
void CL_MapLoading(void) {}
void CL_ForwardCommandToServer(const char *) {}
void CL_ConsolePrint(const char *) {}
void CL_InitKeyCommands(void) {}
void CL_FlushMemory(void) {}
void CL_StartHunkUsers(void) {}
void Key_WriteBindings(fileHandle_t) {}
kboolean CL_GameCommand(void) { return kfalse; }
kboolean UI_GameCommand(void) { return kfalse; }
kboolean CL_ConnectedToRemoteServer(void) { return kfalse; }
// Called only by a process that is not dedicated, so never on this server.
void CL_Init(void) { Cvar_Get("cl_shownet", "0", CVAR_TEMP); }

// ---- input ----
void IN_Init(void) {}
void IN_Frame(void) {}
void IN_Shutdown(void) {}
void IN_Restart(void) {}

// ---- renderer back end ----
void RB_StageIteratorGeneric(void) {}
void RB_StageIteratorSky(void) {}
void R_IssuePendingRenderCommands(void) {}

// ---- sound ----
kboolean SNDDMA_Init(void) { return kfalse; }
int SNDDMA_GetDMAPos(void) { return 0; }
void SNDDMA_Shutdown(void) {}
void SNDDMA_BeginPainting(void) {}
void SNDDMA_Submit(void) {}
int S_RegisterSound(const char *) { return 0; }
kboolean SND_RegisterAudio_LevelLoadEnd(kboolean) { return kfalse; }
int SND_FreeOldestSound(void) { return 0; }
void S_StartLocalSound(int, int) {}
void S_ClearSoundBuffer(void) {}
