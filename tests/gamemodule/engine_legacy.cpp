// The engine through the numbered system calls (the legacy variant): the
// calls the module makes, and its entry points dllEntry and vmMain.
#include "tests/gamemodule/module.h"

#include <cstdint>
#include <cstring>

namespace zumpgame {
namespace {

// Reaches the engine through a single variadic function: a wrapper passes a call number followed
// by its arguments, with pointers and floats turned into integers, and narrows the intptr_t that
// comes back to its own return type. Control comes in through vmMain, which picks a G_ handler by
// command number. The wrappers have the same signatures as in the bound variant, so the callers do
// not change. dllEntry has to run before any wrapper, because it sets the pointer they all call
// through.
typedef intptr_t (*syscall_t)(intptr_t callNum, ...);
// Null until dllEntry stores the engine's function here.
syscall_t syscallPtr;
// Gives the bit pattern of a float as an integer. Passed directly, a float in a variadic call
// would be promoted to double and the other side would not find its 32 bits in an integer slot.
// For example 1.0f has the bits 0x3F800000 and is passed as 1065353216, not as 1. memcpy copies
// the bits without breaking the aliasing rules.
intptr_t FloatBits(float f) {
    int32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}
// The call number is part of the variadic list, so a call without arguments such as SYS(10)
// expands correctly too.
#define SYS(...) syscallPtr(__VA_ARGS__)
// Variadic arguments are not converted to a parameter type, so pointers are cast to the integer
// type of pointer width by hand.
#define P(x) ((intptr_t)(x))

}  // namespace

void PrintText(const char *text) { SYS(0, P(text)); }

// Only the text is sent; this call has no error level, unlike the bound variant, which passes
// ERROR_DROP.
void Error(const char *text) { SYS(1, P(text)); }

int Argc() { return (int)SYS(10); }
void Argv(int n, char *buf, int size) { SYS(11, n, P(buf), size); }
void CvarRegister(vmCvar_s *v, const char *name, const char *def, uint32_t flags) {
    // The flags are unsigned, so where intptr_t has 64 bits the cast widens them with zeros and a
    // set top bit does not turn the value negative.
    SYS(5, P(v), P(name), P(def), (intptr_t)flags);
}
void CvarUpdate(vmCvar_s *v) { SYS(6, P(v)); }
void CvarSet(const char *name, const char *value) { SYS(7, P(name), P(value)); }
void LocateGameData(sharedEntity_s *g, int n, int size, playerState_s *c, int csize) {
    SYS(17, P(g), n, size, P(c), csize);
}
void DropClient(int n, const char *reason) { SYS(18, n, P(reason)); }
void SendServerCommand(int n, const char *text) { SYS(19, n, P(text)); }
void SetConfigstring(int n, const char *s) { SYS(20, n, P(s)); }
void GetConfigstring(int n, char *buf, int size) { SYS(21, n, P(buf), size); }
void GetUserinfo(int n, char *buf, int size) { SYS(22, n, P(buf), size); }
void GetServerinfo(char *buf, int size) { SYS(24, P(buf), size); }
void SetServerCull(float d) { SYS(25, FloatBits(d)); }
void SetBrushModel(sharedEntity_s *e, const char *name) { SYS(26, P(e), P(name)); }
void Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
           int pass, int mask, int flags) {
    // Two call numbers share one argument layout: 28 is used when there are flags to pass, and 27
    // otherwise with a zero in their place.
    if (flags) SYS(28, P(tr), P(start), P(mins), P(maxs), P(end), pass, mask, flags, 0);
    else SYS(27, P(tr), P(start), P(mins), P(maxs), P(end), pass, mask, 0, 0);
}
int PointContents(const vec3_t p, int pass) { return (int)SYS(29, P(p), pass); }
// Only the low byte of the result counts as the answer: 0x1201 gives 1 and 0x1200 gives 0. The
// other wrappers that mask with 0xff work the same way, so a test on the unmasked value could read
// leftover upper bits as true.
kboolean InPVS(const vec3_t a, const vec3_t b) { return (kboolean)(SYS(30, P(a), P(b)) & 0xff); }
kboolean InPVSIgnorePortals(const vec3_t a, const vec3_t b) {
    return (kboolean)(SYS(31, P(a), P(b)) & 0xff);
}
void AdjustAreaPortalState(sharedEntity_s *e, kboolean open) { SYS(32, P(e), open); }
void LinkEntity(sharedEntity_s *e) { SYS(34, P(e)); }
void UnlinkEntity(sharedEntity_s *e) { SYS(35, P(e)); }
int EntitiesInBox(const vec3_t mins, const vec3_t maxs, int *list, int max) {
    return (int)SYS(36, P(mins), P(maxs), P(list), max);
}
kboolean EntityContact(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *e) {
    return (kboolean)(SYS(37, P(mins), P(maxs), P(e)) & 0xff);
}
void GetUsercmd(int n, usercmd_s *cmd) { SYS(40, n, P(cmd)); }
kboolean GetEntityToken(char *buf, int size) { return (kboolean)(SYS(41, P(buf), size) & 0xff); }
void SiegePersSet(siegePers_s *p) { SYS(42, P(p)); }
void SiegePersGet(siegePers_s *p) { SYS(43, P(p)); }
void PrecisionTimerStart(void **t) { SYS(3, P(t)); }
int PrecisionTimerEnd(void *t) { return (int)SYS(4, P(t)); }
void RegisterSharedMemory(char *m) { SYS(78, P(m)); }
void SetActiveSubBSP(int n) { SYS(630, n); }
int RegisterSkin(const char *name) { return (int)SYS(582, P(name)); }
int PcLoadSource(const char *name) { return (int)SYS(578, P(name)); }
int PcFreeSource(int h) { return (int)SYS(579, h); }
int PcReadToken(int h, pc_token_s *t) { return (int)SYS(580, h, P(t)); }
int PcSourceFileAndLine(int h, char *name, int *line) { return (int)SYS(581, h, P(name), P(line)); }
// Skeletal calls are the import slot plus 321.
int M2Init(void **h, const char *file) { return (int)SYS(590, P(h), P(file), 0, 0, 0, 0, 0); }
int M2AddBolt(void *h, int model, const char *name) { return (int)SYS(593, P(h), model, P(name)); }
kboolean M2BoltMatrix(void *h, int model, int bolt, mdxaBone_s *m, const vec3_t angles, const vec3_t origin,
                      vec3_t scale) {
    // The two zeros before scale stand where the bound variant passes 0 and nullptr. The result is
    // cast without the 0xff mask, as in the other skeletal calls.
    return (kboolean)SYS(587, P(h), model, bolt, P(m), P(angles), P(origin), 0, 0, P(scale));
}
kboolean M2Remove(void **h, int model) { return (kboolean)SYS(603, P(h), model); }
void M2Clean(void **h) { SYS(605, P(h)); }
int NavAddRawPoint(vec3_t p, int flags, int radius) { return (int)SYS(204, P(p), flags, radius); }
void NavCalculatePaths(kboolean skip) { SYS(205, skip); }
void NavHardConnect(int a, int b) { SYS(206, a, b); }
kboolean NavSave(const char *map, int checksum) { return (kboolean)(SYS(203, P(map), checksum) & 0xff); }
kboolean NavLoad(const char *map, int checksum) { return (kboolean)(SYS(202, P(map), checksum) & 0xff); }
int NavGetBestNode(int a, int b, int reject) { return (int)SYS(211, a, b, reject); }
int NavGetPathCost(int a, int b) { return (int)SYS(217, a, b); }
int NavGetNumNodes() { return (int)SYS(215); }
kboolean M2SetAnim(void *h, const char *bone, int start, int end, int flags, float speed, int time, float setFrame) {
    // Both speed and setFrame have to go through FloatBits, while time is already an integer. The
    // 0 after the handle fixes the model index to the first model.
    return (kboolean)SYS(596, P(h), 0, P(bone), start, end, flags, FloatBits(speed), time, FloatBits(setFrame), 0);
}
kboolean M2GetAnim(void *h, const char *bone, int time, float *frame, int *start, int *end, int *flags,
                   float *speed) {
    // The frame and speed are outputs passed by address, so the engine writes real floats there
    // and no FloatBits is needed.
    return (kboolean)SYS(597, P(h), P(bone), time, P(frame), P(start), P(end), P(flags), P(speed), 0, 0);
}
kboolean M2SurfaceOnOff(void *h, const char *name, int flags) { return (kboolean)SYS(609, P(h), P(name), flags); }
kboolean M2SetSkin(void *h, int skin) { return (kboolean)SYS(591, P(h), 0, skin, skin); }
void M2SetRagDoll(void *h, sharedRagDollParams_s *p) { SYS(614, P(h), P(p)); }
void M2AnimateRag(void *h, int time, sharedRagDollUpdateParams_s *p) { SYS(615, P(h), time, P(p)); }
kboolean M2SetBoneIKState(void *h, int time, const char *bone, int state, sharedSetBoneIKStateParams_s *p) {
    return (kboolean)SYS(622, P(h), time, P(bone), state, P(p));
}
kboolean M2IKMove(void *h, int time, sharedIKMoveParams_s *p) { return (kboolean)SYS(623, P(h), time, P(p)); }

// ---- entry points ----
EXPORT void dllEntry(syscall_t syscallFunction) { syscallPtr = syscallFunction; }

// The argument list is fixed by the caller: a command and twelve integers, of which only the first
// three are read here. Handlers without a result are followed by return 0, so every path returns a
// value.
EXPORT intptr_t vmMain(int command, int a0, int a1, int a2, int, int, int, int, int, int, int, int,
                       int) {
    switch (command) {
    case GAME_INIT: G_InitGame(a0, a1, a2); return 0;
    case GAME_SHUTDOWN: G_ShutdownGame(a0); return 0;
    // The result is cast to the full width of intptr_t and not to int, so a pointer would come
    // through whole.
    case GAME_CLIENT_CONNECT: return (intptr_t)G_ClientConnect(a0, a1, a2);
    case GAME_CLIENT_BEGIN: G_ClientBegin(a0, a1); return 0;
    case GAME_CLIENT_USERINFO_CHANGED: G_ClientUserinfoChanged(a0); return 0;
    case GAME_CLIENT_DISCONNECT: G_ClientDisconnect(a0); return 0;
    case GAME_CLIENT_COMMAND: G_ClientCommand(a0); return 0;
    case GAME_CLIENT_THINK: G_ClientThink(a0, (usercmd_s *)(intptr_t)a1); return 0;
    case GAME_RUN_FRAME: G_RunFrame(a0); return 0;
    case GAME_CONSOLE_COMMAND: return G_ConsoleCommand();
    case GAME_BOTAI_STARTFRAME: return G_BotAIStartFrame(a0);
    case GAME_WELK_NOTETRACK_CALLBACK: G_NotetrackCallback(a0, (const char *)(intptr_t)a1); return 0;
    // From here down to the last case the handlers take no parameters, so a0 to a2 are ignored for
    // these commands.
    case GAME_SKARN_PLAYSOUND: return G_PlaySound();
    case GAME_SKARN_SET: return G_Set();
    case GAME_SKARN_LERP2POS: G_Lerp2Pos(); return 0;
    case GAME_SKARN_LERP2ORIGIN: G_Lerp2Origin(); return 0;
    case GAME_SKARN_LERP2ANGLES: G_Lerp2Angles(); return 0;
    case GAME_SKARN_GETTAG: return G_GetTag();
    case GAME_SKARN_LERP2START: return G_Lerp2Start();
    case GAME_SKARN_LERP2END: return G_Lerp2End();
    case GAME_SKARN_USE: return G_Use();
    case GAME_SKARN_KILL: return G_Kill();
    case GAME_SKARN_REMOVE: return G_Remove();
    case GAME_SKARN_PLAY: return G_Play();
    case GAME_SKARN_GETFLOAT: return G_GetFloat();
    case GAME_SKARN_GETVECTOR: return G_GetVector();
    case GAME_SKARN_GETSTRING: return G_GetString();
    case GAME_SKARN_SOUNDINDEX: G_SoundIndex(); return 0;
    case GAME_SKARN_GETSETIDFORSTRING: return G_GetSetIDForString();
    case GAME_NAV_FINDCOMBATPOINTWAYPOINTS: G_FindCombatPoints(); return 0;
    // An unknown command is not reported; the caller gets the same 0 as from a handler without a
    // result.
    default: return 0;
    }
}

}  // namespace zumpgame
