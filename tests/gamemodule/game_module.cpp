// The test game module: a small but real game built as zumpgamei386.so for
// the server's tests. It registers its entities (with a stride larger than
// the engine's record), player states and a shared block, spawns the map's
// entities from the entity text, gives brush models to those that name one,
// moves players from their user commands and one mover every frame (and the
// point movers a console command asks for), and offers console commands that
// call chosen imports with bad arguments or drive the navigation graph.
//
// One source, four variants chosen at compile time:
//   GAMEMODULE_BOUND    GetModuleAPI only (calls the engine through gi)
//   GAMEMODULE_LEGACY   dllEntry and vmMain only (numbered system calls)
//   GAMEMODULE_NULLAPI  GetModuleAPI that returns null
//   GAMEMODULE_NOENTRY  no entry at all
// The module resolves nothing against the engine: it only uses the tables.
#include "botlib/bot_records.h"
#include "server/g_public.h"
#include "tests/gamemodule/gamemodule_protocol.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// C linkage keeps the exported name unmangled, so a look-up by plain name such as "GetModuleAPI"
// finds it. Default visibility keeps it exported even when the module is built with symbols
// hidden.
#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(GAMEMODULE_NULLAPI)
// Both arguments are ignored, so the answer is null for every API version; the bound variant
// answers null only when the version differs.
EXPORT void *GetModuleAPI(int, void *) { return nullptr; }
#elif defined(GAMEMODULE_NOENTRY)
// The library still has one exported symbol and loads, but a look-up of GetModuleAPI, dllEntry or
// vmMain finds nothing.
EXPORT int zumpgame_no_entry(void) { return 0; }
#else

namespace {

// ---- the engine, through whichever interface this variant has ----
#if defined(GAMEMODULE_LEGACY)
typedef intptr_t (*syscall_t)(intptr_t callNum, ...);
// dllEntry stores this pointer. Each legacy wrapper calls through it without a test, so dllEntry
// has to run before vmMain or any wrapper.
syscall_t syscallPtr;
// A float in a variadic call is promoted to double and would not arrive as one integer argument.
// Its 32 bits are therefore copied into an integer unchanged: 1.0f travels as 0x3f800000, not as
// 1. memcpy does this without breaking the aliasing rules.
intptr_t FloatBits(float f) {
    int32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}
// The arguments are variadic, so nothing checks their types or number against the call. Pointers
// go through P and floats through FloatBits, which leaves integers throughout. On i386 int and
// intptr_t have the same width, which is why plain ints and P values can be mixed in one list.
#define SYS(...) syscallPtr(__VA_ARGS__)
#define P(x) ((intptr_t)(x))
#else
// GetModuleAPI sets this once the version matches. The wrappers of the bound variant use it
// without a null test, so none of them may run earlier, for example from a static initialiser.
gameimport_s *gi;
#endif

// The attribute has the compiler check the arguments against the format text. It sits on a
// separate declaration because GCC does not accept it in this place on a definition.
void Print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a local buffer and hands the engine finished text; anything past 4095 characters is
// cut by vsnprintf. The server's tests read these lines, so a changed format changes what they
// see.
void Print(const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
#if defined(GAMEMODULE_LEGACY)
    SYS(0, P(text));
#else
    // The text is already formatted. Passing it as an argument of "%s" keeps a percent sign in it,
    // such as one from a player's name, from being taken as a conversion.
    gi->Print("%s", text);
#endif
}

// The bound import takes an error level, here ERROR_DROP, while the numbered call takes the text
// alone.
void Error(const char *text) {
#if defined(GAMEMODULE_LEGACY)
    SYS(1, P(text));
#else
    gi->Error(ERROR_DROP, "%s", text);
#endif
}

#if defined(GAMEMODULE_LEGACY)
// The wrappers up to the #else hide the call numbers from the rest of the module. A number and the
// order of its arguments are the whole contract, so a mistake here compiles without complaint and
// shows only when the call is made.
int Argc() { return (int)SYS(10); }
void Argv(int n, char *buf, int size) { SYS(11, n, P(buf), size); }
void CvarRegister(vmCvar_s *v, const char *name, const char *def, uint32_t flags) {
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
// The distance goes as its bit pattern; passed as a plain float it would be widened to a double.
void SetServerCull(float d) { SYS(25, FloatBits(d)); }
void SetBrushModel(sharedEntity_s *e, const char *name) { SYS(26, P(e), P(name)); }
void Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
           int pass, int mask, int flags = 0) {
    // The numbered interface has two trace calls, and only a non-zero flags value selects 28. A
    // plain trace therefore exercises 27, whereas the bound wrapper uses one import for both and
    // passes the flags along.
    if (flags) SYS(28, P(tr), P(start), P(mins), P(maxs), P(end), pass, mask, flags, 0);
    else SYS(27, P(tr), P(start), P(mins), P(maxs), P(end), pass, mask, 0, 0);
}
int PointContents(const vec3_t p, int pass) { return (int)SYS(29, P(p), pass); }
// Only the low byte of the result counts as the answer. Masking keeps leftover higher bits from
// turning a false into a true: 0x100 becomes 0.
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
// The two zeros before the scale stand where the bound wrapper passes 0 and a null pointer. Both
// variants thus ask for the matrix with the same arguments.
kboolean M2BoltMatrix(void *h, int model, int bolt, mdxaBone_s *m, const vec3_t angles, const vec3_t origin,
                      vec3_t scale) {
    return (kboolean)SYS(587, P(h), model, bolt, P(m), P(angles), P(origin), 0, 0, P(scale));
}
kboolean M2Remove(void **h, int model) { return (kboolean)SYS(603, P(h), model); }
int NavAddRawPoint(vec3_t p, int flags, int radius) { return (int)SYS(204, P(p), flags, radius); }
void NavCalculatePaths(kboolean skip) { SYS(205, skip); }
void NavHardConnect(int a, int b) { SYS(206, a, b); }
kboolean NavSave(const char *map, int checksum) { return (kboolean)(SYS(203, P(map), checksum) & 0xff); }
kboolean NavLoad(const char *map, int checksum) { return (kboolean)(SYS(202, P(map), checksum) & 0xff); }
int NavGetBestNode(int a, int b, int reject) { return (int)SYS(211, a, b, reject); }
int NavGetPathCost(int a, int b) { return (int)SYS(217, a, b); }
int NavGetNumNodes() { return (int)SYS(215); }
// The model index is fixed at 0, so this animates the first model of the instance. Speed and set
// frame are floats and go as bit patterns; the other numbers go as they are.
kboolean M2SetAnim(void *h, const char *bone, int start, int end, int flags, float speed, int time, float setFrame) {
    return (kboolean)SYS(596, P(h), 0, P(bone), start, end, flags, FloatBits(speed), time, FloatBits(setFrame), 0);
}
kboolean M2GetAnim(void *h, const char *bone, int time, float *frame, int *start, int *end, int *flags,
                   float *speed) {
    return (kboolean)SYS(597, P(h), P(bone), time, P(frame), P(start), P(end), P(flags), P(speed), 0, 0);
}
kboolean M2SurfaceOnOff(void *h, const char *name, int flags) { return (kboolean)SYS(609, P(h), P(name), flags); }
// The skin handle is given twice, here and in the bound wrapper, once for each of the call's two
// skin arguments.
kboolean M2SetSkin(void *h, int skin) { return (kboolean)SYS(591, P(h), 0, skin, skin); }
void M2SetRagDoll(void *h, sharedRagDollParams_s *p) { SYS(614, P(h), P(p)); }
void M2AnimateRag(void *h, int time, sharedRagDollUpdateParams_s *p) { SYS(615, P(h), time, P(p)); }
kboolean M2SetBoneIKState(void *h, int time, const char *bone, int state, sharedSetBoneIKStateParams_s *p) {
    return (kboolean)SYS(622, P(h), time, P(bone), state, P(p));
}
kboolean M2IKMove(void *h, int time, sharedIKMoveParams_s *p) { return (kboolean)SYS(623, P(h), time, P(p)); }
#else
// From here each wrapper repeats the signature of its legacy twin and forwards to the import
// table. The code below compiles unchanged against either set, so a wrapper added or altered on
// one side needs the same on the other.
int Argc() { return gi->Argc(); }
void Argv(int n, char *buf, int size) { gi->Argv(n, buf, size); }
int RegisterSkin(const char *name) { return gi->RE_RegisterSkin(name); }
int M2Init(void **h, const char *file) { return gi->M2API_InitMorrow2Model(h, file, 0, 0, 0, 0, 0); }
int M2AddBolt(void *h, int model, const char *name) { return gi->M2API_AddBolt(h, model, name); }
kboolean M2BoltMatrix(void *h, int model, int bolt, mdxaBone_s *m, const vec3_t angles, const vec3_t origin,
                      vec3_t scale) {
    return gi->M2API_GetBoltMatrix(h, model, bolt, m, angles, origin, 0, nullptr, scale);
}
kboolean M2Remove(void **h, int model) { return gi->M2API_RemoveMorrow2Model(h, model); }
kboolean M2SetAnim(void *h, const char *bone, int start, int end, int flags, float speed, int time, float setFrame) {
    return gi->M2API_SetBoneAnim(h, 0, bone, start, end, flags, speed, time, setFrame, 0);
}
kboolean M2GetAnim(void *h, const char *bone, int time, float *frame, int *start, int *end, int *flags,
                   float *speed) {
    return gi->M2API_GetBoneAnim(h, bone, time, frame, start, end, flags, speed, nullptr, 0);
}
kboolean M2SurfaceOnOff(void *h, const char *name, int flags) { return gi->M2API_SetSurfaceOnOff(h, name, flags); }
kboolean M2SetSkin(void *h, int skin) { return gi->M2API_SetSkin(h, 0, skin, skin); }
void M2SetRagDoll(void *h, sharedRagDollParams_s *p) { gi->M2API_SetRagDoll(h, p); }
void M2AnimateRag(void *h, int time, sharedRagDollUpdateParams_s *p) { gi->M2API_AnimateM2Models(h, time, p); }
kboolean M2SetBoneIKState(void *h, int time, const char *bone, int state, sharedSetBoneIKStateParams_s *p) {
    return gi->M2API_SetBoneIKState(h, time, bone, state, p);
}
kboolean M2IKMove(void *h, int time, sharedIKMoveParams_s *p) { return gi->M2API_IKMove(h, time, p); }
void CvarRegister(vmCvar_s *v, const char *name, const char *def, uint32_t flags) {
    gi->Cvar_Register(v, name, def, flags);
}
void CvarUpdate(vmCvar_s *v) { gi->Cvar_Update(v); }
void CvarSet(const char *name, const char *value) { gi->Cvar_Set(name, value); }
void LocateGameData(sharedEntity_s *g, int n, int size, playerState_s *c, int csize) {
    gi->LocateGameData(g, n, size, c, csize);
}
void DropClient(int n, const char *reason) { gi->DropClient(n, reason); }
void SendServerCommand(int n, const char *text) { gi->SendServerCommand(n, text); }
void SetConfigstring(int n, const char *s) { gi->SetConfigstring(n, s); }
void GetConfigstring(int n, char *buf, int size) { gi->GetConfigstring(n, buf, size); }
void GetUserinfo(int n, char *buf, int size) { gi->GetUserinfo(n, buf, size); }
void GetServerinfo(char *buf, int size) { gi->GetServerinfo(buf, size); }
void SetServerCull(float d) { gi->SetServerCull(d); }
void SetBrushModel(sharedEntity_s *e, const char *name) { gi->SetBrushModel(e, name); }
void Trace(trace_s *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
           int pass, int mask, int flags = 0) {
    // The flags are the ninth argument, after an extra 0 that follows the mask. Zero flags need no
    // case of their own here.
    gi->Trace(tr, start, mins, maxs, end, pass, mask, 0, flags, 0);
}
int PointContents(const vec3_t p, int pass) { return gi->PointContents(p, pass); }
kboolean InPVS(const vec3_t a, const vec3_t b) { return gi->InPVS(a, b); }
kboolean InPVSIgnorePortals(const vec3_t a, const vec3_t b) { return gi->InPVSIgnorePortals(a, b); }
void AdjustAreaPortalState(sharedEntity_s *e, kboolean open) { gi->AdjustAreaPortalState(e, open); }
void LinkEntity(sharedEntity_s *e) { gi->LinkEntity(e); }
void UnlinkEntity(sharedEntity_s *e) { gi->UnlinkEntity(e); }
int EntitiesInBox(const vec3_t mins, const vec3_t maxs, int *list, int max) {
    return gi->EntitiesInBox(mins, maxs, list, max);
}
kboolean EntityContact(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *e) {
    return gi->EntityContact(mins, maxs, e, 0);
}
void GetUsercmd(int n, usercmd_s *cmd) { gi->GetUsercmd(n, cmd); }
kboolean GetEntityToken(char *buf, int size) { return gi->GetEntityToken(buf, size); }
void SiegePersSet(siegePers_s *p) { gi->SiegePersSet(p); }
void SiegePersGet(siegePers_s *p) { gi->SiegePersGet(p); }
void PrecisionTimerStart(void **t) { gi->PrecisionTimerStart(t); }
int PrecisionTimerEnd(void *t) { return gi->PrecisionTimerEnd(t); }
void RegisterSharedMemory(char *m) { gi->RegisterSharedMemory(m); }
void SetActiveSubBSP(int n) { gi->SetActiveSubBSP(n); }
int PcLoadSource(const char *name) { return gi->PC_LoadSource(name); }
int PcFreeSource(int h) { return gi->PC_FreeSource(h); }
int PcReadToken(int h, pc_token_s *t) { return gi->PC_ReadToken(h, t); }
int PcSourceFileAndLine(int h, char *name, int *line) { return gi->PC_SourceFileAndLine(h, name, line); }
int NavAddRawPoint(vec3_t p, int flags, int radius) { return gi->Nav_AddRawPoint(p, flags, radius); }
void NavCalculatePaths(kboolean skip) { gi->Nav_CalculatePaths(skip); }
void NavHardConnect(int a, int b) { gi->Nav_HardConnect(a, b); }
kboolean NavSave(const char *map, int checksum) { return gi->Nav_Save(map, checksum); }
kboolean NavLoad(const char *map, int checksum) { return gi->Nav_Load(map, checksum); }
int NavGetBestNode(int a, int b, int reject) { return gi->Nav_GetBestNode(a, b, reject); }
int NavGetPathCost(int a, int b) { return gi->Nav_GetPathCost(a, b); }
int NavGetNumNodes() { return gi->Nav_GetNumNodes(); }
#endif

// ---- the game's records ----
// Larger than the engine's record so that the engine must honour the stride.
struct gentity_s {
    // This record stays first. The engine is given the address of the first one and the distance
    // between two, so it finds entity n at base + n * sizeof(gentity_s).
    sharedEntity_s shared;
    int inuse;
    int isMover;
    // The three texts live inside the record because the shared part points at them: className and
    // targetName have to stay valid as long as the entity does. Spawn clears them together with
    // those pointers.
    char classname[64];
    char model[64];
    char targetname[64];
    int gamePadding[16];
};
// Were the sizes equal, an engine that wrongly stepped by its own record size would still find
// every entity and the tests would not notice. The build stops instead.
static_assert(sizeof(gentity_s) > sizeof(sharedEntity_s), "the stride must exceed the engine record");

// The player state leads for the same reason as the shared record in gentity_s: the engine steps
// through g_clients by the size of this larger struct.
struct gclient_s {
    playerState_s ps;
    int connected;
    int gamePadding[8];
};

gentity_s g_entities[MAX_GENTITIES];
gclient_s g_clients[MAX_CLIENTS];
// How many slots the engine is told about, not how many are in use: the client slots count from
// the start. The engine gets the number by value, so a change has to be followed by Locate.
int numEntities;
// Milliseconds, set by G_InitGame and then by each G_RunFrame. The skeletal commands pass it on as
// the current time, and the point movers take their phase from it.
int levelTime;
// Taken from info_player_start while the entity text is read. With several of them the last wins,
// and with none it stays at zero.
vec3_t spawnOrigin;
// The entity G_RunFrame slides along x, or -1 when the map has no func_mover. Only the first one
// found is taken.
int moverNum = -1;
// The point movers of "gtest movers N" (load benchmarks): each slides on x,
// one unit a frame, over a 32-unit span from its own phase.
int pointMovers[MAX_GENTITIES];
// How many entries of pointMovers are filled. An entry's index is also its phase in the slide and
// its place on the spawn grid.
int numPointMovers;
// The engine is given this address once, in G_InitGame. The scripting callbacks near the end find
// their arguments here at fixed byte offsets and write their results back to it.
char sharedBlock[GAMEMODULE_SHARED_BLOCK_SIZE];
vmCvar_s g_zumptest;
vmCvar_s g_maxclients;
vmCvar_s g_zumpbots;  // at 1 the module drives the bot library
// Scripted entities and motion files, each frame and at shutdown (below).
void ScriptFrame();
void ScriptShutdown();

// ---- bot physics ----
// Bot clients move with real physics at the bot library's movement defaults,
// so that what its movement prediction accepts can be travelled here; human
// players keep the simple moves of G_ClientThink.
const float kBotGravity = 800, kBotJumpVelocity = 270, kBotStepHeight = 18, kBotMaxSpeed = 320;
const float kBotCrouchSpeed = 100, kBotFriction = 6, kBotStopSpeed = 100, kBotAccelerate = 10;
const float kBotAirAccelerate = 1;
// The feet lie 24 below the origin whether standing or crouched; only the top moves. The box is
// therefore 24 + 32 = 56 high standing and 24 + 8 = 32 crouched.
const vec3_t kBotMins = {-15, -15, -24};
const float kBotTop = 32, kBotCrouchTop = 8;
// Bodies are included, so bots bump into players and into the boxes of "gtest m2 box". The traces
// leave out the moving bot itself through their pass argument.
const int kBotMask = CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP | CONTENTFLAG_BODY;

// What the physics and the library need for each client beyond its player state. G_InitGame zeroes
// all of it, and G_ClientBegin zeroes all but the move state.
struct BotBody {
    int onGround;
    int crouched;
    int moveState;  // the library's move state, 0 none
    int hasGoal;
    bot_goal_s goal;
    // Zero means that no bot frame has run yet; BotMoveClients then assumes a tenth of a second.
    int lastFrame;  // level time of the last bot frame
};
BotBody botBodies[MAX_CLIENTS];

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Tells the engine where both arrays lie, their strides and how many entities count. It is called
// again after each change of numEntities, since the engine holds no pointer to that variable.
void Locate() {
    LocateGameData(&g_entities[0].shared, numEntities, sizeof(gentity_s), &g_clients[0].ps,
                   sizeof(gclient_s));
}

// Copies a text, cut to the destination.
void Copy(char *dest, const char *src, size_t size) {
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dest, src, n);
    dest[n] = 0;
}

// Info-string look-up of the module's own: "\key\value\key\value".
void InfoValue(const char *info, const char *key, char *out, int size) {
    out[0] = 0;
    const char *p = info;
    while (*p) {
        if (*p == '\\') p++;
        char k[256], v[1024];
        int n = 0;
        while (*p && *p != '\\' && n < (int)sizeof(k) - 1) k[n++] = *p++;
        k[n] = 0;
        if (*p == '\\') p++;
        n = 0;
        while (*p && *p != '\\' && n < (int)sizeof(v) - 1) v[n++] = *p++;
        v[n] = 0;
        if (!strcmp(k, key)) {
            Copy(out, v, size);
            return;
        }
    }
}

void ParseVector(const char *text, vec3_t v) {
    // sscanf leaves the numbers it cannot read untouched, so clearing first gives them a value.
    // "10 20" yields 10, 20, 0, and an entity without an origin lands at the world's zero point.
    v[0] = v[1] = v[2] = 0;
    sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
}

// Writes the position to the three places that hold it: the trajectory base, the entity state's
// origin and the current origin, from which the movers read their next step. It does not link, so
// callers follow it with LinkEntity when the world should see the move.
void SetOrigin(gentity_s *ent, const vec3_t origin) {
    for (int i = 0; i < 3; i++) {
        ent->shared.s.pos.trBase[i] = origin[i];
        ent->shared.s.origin[i] = origin[i];
        ent->shared.r.currentOrigin[i] = origin[i];
    }
}

// Turns slot num into a fresh entity; the caller guarantees that num lies within the array.
// Everything the slot held goes, including its texts and its skeletal handle. The entity is not
// linked yet.
gentity_s *Spawn(int num) {
    gentity_s *ent = &g_entities[num];
    memset(ent, 0, sizeof(*ent));
    ent->inuse = 1;
    ent->shared.s.number = num;
    // After the memset this would be 0, which is the number of the first client's entity, so "no
    // owner" has to be written out.
    ent->shared.r.ownerNum = ENTITYNUM_NONE;
    for (int i = 0; i < 10; i++) ent->shared.taskSlots[i] = -1;
    // Raises the count just far enough to cover this slot and tells the engine at once, so that a
    // link right after the spawn concerns an entity it knows about.
    if (num >= numEntities) {
        numEntities = num + 1;
        Locate();
    }
    return ent;
}

// One "{ key value ... }" block of the entity text; false at the end.
bool SpawnFromText() {
    char token[1024];
    // The end of the text is the normal way for the loop in G_InitGame to finish.
    if (!GetEntityToken(token, sizeof(token))) return false;
    if (strcmp(token, "{")) {
        Print("G_Spawn: found %s when expecting {\n", token);
        return false;
    }
    char classname[64] = "", model[64] = "", origin[64] = "", targetname[64] = "";
    for (;;) {
        char key[1024], value[1024];
        // Text that ends inside a block returns before anything is spawned, so a half-read entity
        // does not appear.
        if (!GetEntityToken(key, sizeof(key))) return false;
        if (!strcmp(key, "}")) break;
        if (!GetEntityToken(value, sizeof(value))) return false;
        // A key given twice keeps its last value, and keys other than these four are read and
        // dropped. Values are cut to 63 characters.
        if (!strcmp(key, "classname")) Copy(classname, value, sizeof(classname));
        if (!strcmp(key, "model")) Copy(model, value, sizeof(model));
        if (!strcmp(key, "origin")) Copy(origin, value, sizeof(origin));
        if (!strcmp(key, "targetname")) Copy(targetname, value, sizeof(targetname));
    }
    // True means "go on with the next block", not "an entity was made". The world, the player
    // start and a full table all return true without spawning.
    if (!strcmp(classname, "worldspawn")) return true;
    vec3_t org;
    ParseVector(origin, org);
    if (!strcmp(classname, "info_player_start")) {
        for (int i = 0; i < 3; i++) spawnOrigin[i] = org[i];
        return true;
    }
    // Slots below MAX_CLIENTS belong to players. As G_InitGame starts the count at MAX_CLIENTS,
    // the first map entity gets exactly that number and the following ones come right after it.
    int num = numEntities < MAX_CLIENTS ? MAX_CLIENTS : numEntities;
    // The slot at ENTITYNUM_WORLD is kept for the world entity. Once the table is full the
    // remaining blocks are still read, but they spawn nothing.
    if (num >= ENTITYNUM_WORLD) return true;
    gentity_s *ent = Spawn(num);
    Copy(ent->classname, classname, sizeof(ent->classname));
    Copy(ent->model, model, sizeof(ent->model));
    Copy(ent->targetname, targetname, sizeof(ent->targetname));
    // Points at the copy in the record, as the local arrays are gone after the return. targetName
    // stays null for an entity without one, which differs from an empty name.
    ent->shared.className = ent->classname;
    if (targetname[0]) ent->shared.targetName = ent->targetname;
    SetOrigin(ent, org);
    // Names starting with * or # go to the engine as brush models; other names are merely stored
    // in the record. The model is set before the link, so the entity is linked with it in place.
    if (model[0] == '*' || model[0] == '#') SetBrushModel(&ent->shared, model);
    if (!strcmp(classname, "func_mover") && moverNum < 0) {
        ent->isMover = 1;
        moverNum = num;
    }
    LinkEntity(&ent->shared);
    return true;
}

// ---- the bot library (bound variant only) ----
float ArgFloat(int n);
bool botClient[MAX_CLIENTS];  // connected as a bot: its client commands are printed
int ArgInt(int n);
void ArgsFrom(int first, char *out, int size);
char *G_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot);
void G_ClientBegin(int clientNum, kboolean allowTeamReset);
#if defined(GAMEMODULE_LEGACY)
// The numbered interface drives no bots here. False from BotsEnabled keeps G_InitGame,
// G_ShutdownGame and G_BotAIStartFrame away from the empty functions, while the console commands
// answer with one line that says why nothing happens.
bool BotsEnabled() { return false; }
void BotStart() {}
void BotFrame(int) {}
void BotStop() {}
void BotCommand(const char *) { Print("gtest botlib: bound variant only\n"); }
void AasCommand(const char *) { Print("gtest aas: bound variant only\n"); }
void AddBotCommand() { Print("gtest addbot: bound variant only\n"); }
void EaCommand(const char *) { Print("gtest ea: bound variant only\n"); }
void BotChatCommand() { Print("gtest botchat: bound variant only\n"); }
void BotGoalCommand() { Print("gtest botgoal: bound variant only\n"); }
#else
// The module fills g_zumpbots when it registers it in G_InitGame and does not refresh it
// afterwards. Changing the cvar therefore acts from the next init on, and BotStart and BotStop
// within one level get the same answer.
bool BotsEnabled() { return g_zumpbots.integer == 1; }
void BotMoveClients(int time);

// A library variable from a cvar's text.
void BotVarFromCvar(const char *var, const char *cvar) {
    char value[256];
    gi->Cvar_VariableStringBuffer(cvar, value, sizeof(value));
    gi->BotLibVarSet((char *)var, value);
}

// Set-up and map load, before the level's hunk mark is made.
void BotStart() {
    // All variables are handed over before BotLibSetup, so that the library finds them when it
    // sets itself up. The map is loaded after that, and both result codes are printed for the
    // tests.
    BotVarFromCvar("sv_mapChecksum", "sv_mapChecksum");
    BotVarFromCvar("homedir", "fs_homepath");
    BotVarFromCvar("gamedir", "fs_game");
    gi->BotLibVarSet((char *)"com_basegame", (char *)"base");
    BotVarFromCvar("maxclients", "sv_maxclients");
    char maxentities[16];
    // Library variables are texts, so the compile-time limit is formatted first.
    snprintf(maxentities, sizeof(maxentities), "%d", MAX_GENTITIES);
    gi->BotLibVarSet((char *)"maxentities", maxentities);
    BotVarFromCvar("bot_developer", "bot_developer");
    BotVarFromCvar("log", GAMEMODULE_BOTLOG_CVAR);
    Print("G_BotSetup %d\n", gi->BotLibSetup());
    char mapname[64];
    gi->Cvar_VariableStringBuffer("mapname", mapname, sizeof(mapname));
    Print("G_BotLoadMap %d\n", gi->BotLibLoadMap(mapname));
}

// A library frame, then every entity in use handed to the mirror.
void BotFrame(int time) {
    // Game time is in milliseconds and the library counts seconds: 1500 becomes 1.5.
    gi->BotLibStartFrame((float)time / 1000.0f);
    for (int n = 0; n < numEntities; n++) {
        const gentity_s &ent = g_entities[n];
        if (!ent.inuse) continue;
        bot_entitystate_s state;
        memset(&state, 0, sizeof(state));
        state.type = ent.shared.s.eType;
        state.flags = ent.shared.s.eFlags;
        for (int i = 0; i < 3; i++) {
            state.origin[i] = ent.shared.r.currentOrigin[i];
            state.angles[i] = ent.shared.r.currentAngles[i];
            // The old origin equals the current one, so the library sees no movement through this
            // pair.
            state.old_origin[i] = ent.shared.r.currentOrigin[i];
            state.mins[i] = ent.shared.r.mins[i];
            state.maxs[i] = ent.shared.r.maxs[i];
        }
        // Entities with a brush model are reported as solid by their BSP, all others by their box.
        state.solid = ent.shared.r.bmodel ? SOLID_BSP : SOLID_BBOX;
        state.modelindex = ent.shared.s.modelindex;
        gi->BotLibUpdateEntity(n, &state);
    }
    // Comes after the updates, so the movement step plans against this frame's entity positions.
    BotMoveClients(time);
}

void BotStop() { Print("G_BotShutdown %d\n", gi->BotLibShutdown()); }

// The travel types a bot of this module uses.
const int kBotTravelFlags = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x40000 |
                            0x80000 | 0x100000 | 0x1000000;

// The library's input as a user command: the move relative to the view's yaw
// (a speed of 400 is a full key), jump and crouch as up and down.
usercmd_s BotInputToCommand(const bot_input_s &in, int time) {
    usercmd_s cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.cmdTime = time;
    // Degrees become 16-bit angle units: 90 gives 90 * 65536 / 360 = 16384. The mask wraps
    // negative angles round, so -90 gives -16384 and then 49152. BotThink turns them back.
    for (int i = 0; i < 3; i++) cmd.angles[i] = (int)(in.viewangles[i] * 65536.0f / 360.0f) & 65535;
    const float yaw = in.viewangles[YAW] * (float)M_PI / 180;
    // Only the yaw counts, so looking up or down does not shorten the move. At yaw 0 forward is +x
    // and right is -y.
    const vec3_t forward = {std::cos(yaw), std::sin(yaw), 0}, right = {std::sin(yaw), -std::cos(yaw), 0};
    vec3_t dir = {in.dir[0], in.dir[1], 0};
    const float len = std::sqrt(Dot(dir, dir));
    float f = 0, r = 0;
    // Without a direction there is nothing to divide by and both axes stay 0. Otherwise dividing
    // by len makes dir a unit vector before it is scaled: speed 400 straight ahead gives 127, and
    // 200 gives 63.5, cut to 63 by the cast below.
    if (len > 0) {
        const float scale = in.speed / len * 127.0f / 400.0f;
        f = Dot(dir, forward) * scale;
        r = Dot(dir, right) * scale;
    }
    // The action flags are full key presses and replace the value worked out from the direction.
    // Back wins over forward and left over right when both are set, as they are tested later.
    if (in.actionflags & ACTION_MOVEFORWARD) f = 127;
    if (in.actionflags & ACTION_MOVEBACK) f = -127;
    if (in.actionflags & ACTION_MOVERIGHT) r = 127;
    if (in.actionflags & ACTION_MOVELEFT) r = -127;
    // The clamp comes before the cast because a float outside the range of int8_t has no defined
    // conversion. A speed above 400 reaches it.
    cmd.moveForward = (int8_t)(f > 127 ? 127 : f < -127 ? -127 : f);
    cmd.moveRight = (int8_t)(r > 127 ? 127 : r < -127 ? -127 : r);
    // Upward actions win when a crouch is asked for in the same frame. BotPhysics looks only at
    // the sign of moveUp.
    if (in.actionflags & (ACTION_JUMP | ACTION_DELAYEDJUMP | ACTION_MOVEUP)) cmd.moveUp = 127;
    else if (in.actionflags & (ACTION_CROUCH | ACTION_MOVEDOWN)) cmd.moveUp = -127;
    if (in.actionflags & ACTION_ATTACK) cmd.buttons |= 1;
    cmd.weapon = (uint8_t)in.weapon;
    return cmd;
}

// Each bot with a goal: its state into the move state, a movement step, the
// input as its command, which the server hands back to G_ClientThink.
void BotMoveClients(int time) {
    for (int n = 0; n < MAX_CLIENTS; n++) {
        BotBody &body = botBodies[n];
        // A bot takes part only while it is connected as a bot, has a goal and a move state, and
        // its entity is in use. Others are skipped and get no command from here.
        if (!botClient[n] || !body.hasGoal || !body.moveState || !g_entities[n].inuse) continue;
        gclient_s *cl = &g_clients[n];
        bot_initmove_s init;
        memset(&init, 0, sizeof(init));
        for (int i = 0; i < 3; i++) {
            init.origin[i] = cl->ps.origin[i];
            init.velocity[i] = cl->ps.velocity[i];
            init.viewangles[i] = cl->ps.viewangles[i];
        }
        init.viewoffset[2] = body.crouched ? 12 : 26;
        init.entitynum = n;
        init.client = n;
        // The time since this bot's previous step, in seconds: 1000 to 1050 gives 0.05. The first
        // step, or a clock that has not advanced, counts as 0.1, so the library is not given a
        // zero or negative time.
        init.frameseconds = body.lastFrame && time > body.lastFrame ? (float)(time - body.lastFrame) / 1000 : 0.1f;
        init.presencetype = body.crouched ? 4 : 2;  // PRESENCE_CROUCH, PRESENCE_NORMAL
        init.moveflags = body.onGround ? MOVEFLAG_ONGROUND : 0;
        body.lastFrame = time;
        // The order matters: the state goes in first, BotMoveToGoal then leaves its wishes as
        // elementary actions of client n, EA_GetInput gathers them, and the command is built from
        // that.
        gi->BotInitMoveState(body.moveState, &init);
        bot_moveresult_s result;
        memset(&result, 0, sizeof(result));
        gi->BotMoveToGoal(&result, body.moveState, &body.goal, kBotTravelFlags);
        bot_input_s in;
        gi->EA_GetInput(n, init.frameseconds, &in);
        usercmd_s cmd = BotInputToCommand(in, time);
        gi->BotUserCommand(n, &cmd);
        // Drops the gathered actions, so a jump or key press of this frame does not carry over
        // into the next.
        gi->EA_ResetInput(n);
        // Touching the goal box (grown by the player's box) reaches it.
        bool touching = true;
        // Each side grows by the part of the player that points towards it: 15 on x and y, the 32
        // of the head below the goal and the 24 of the feet above it. A goal at z 0 reaching from
        // -8 to 8 accepts origins from -40 to 32.
        for (int i = 0; i < 3; i++) {
            const float lo = body.goal.origin[i] + body.goal.mins[i] - (i == 2 ? kBotTop : 15);
            const float hi = body.goal.origin[i] + body.goal.maxs[i] - kBotMins[i];
            if (cl->ps.origin[i] < lo || cl->ps.origin[i] > hi) touching = false;
        }
        if (touching) {
            Print("G_BotGoalReached %d %d\n", n, time);
            // Ends the commands to this bot until "gtest botgoal" sets another goal. The move
            // state stays allocated for that one.
            body.hasGoal = 0;
        }
    }
}

// "gtest botgoal CLIENT ITEM": the bot client's goal is the first level item
// of that name; prints its number and area.
void BotGoalCommand() {
    char item[256];
    Argv(3, item, sizeof(item));
    const int n = ArgInt(2);
    if (n < 0 || n >= MAX_CLIENTS || !botClient[n]) {
        Print("gtest botgoal: %d is no bot\n", n);
        return;
    }
    BotBody &body = botBodies[n];
    // Starting from -1 asks for the first match. A negative answer means that no such item exists,
    // and the bot is then left without a goal.
    const int number = gi->BotGetLevelItemGoal(-1, item, &body.goal);
    body.hasGoal = number >= 0;
    // Zero means that no state was allocated yet. One state serves the client for all its goals,
    // and the reset below drops what the previous goal left in it.
    if (body.hasGoal && !body.moveState) body.moveState = gi->BotAllocMoveState();
    if (body.moveState) gi->BotResetMoveState(body.moveState);
    Print("gtest botgoal %d %d %d\n", number, body.goal.areanum, body.moveState);
}

// "gtest botlib setup|shutdown|frame|loadmap NAME|var NAME [VALUE]"
void BotCommand(const char *op) {
    char name[256], value[256];
    Argv(3, name, sizeof(name));
    if (!strcmp(op, "setup")) {
        Print("gtest botlib setup %d\n", gi->BotLibSetup());
    } else if (!strcmp(op, "shutdown")) {
        Print("gtest botlib shutdown %d\n", gi->BotLibShutdown());
    } else if (!strcmp(op, "frame")) {
        Print("gtest botlib frame %d\n", gi->BotLibStartFrame((float)levelTime / 1000.0f));
    } else if (!strcmp(op, "loadmap")) {
        Print("gtest botlib loadmap %d\n", gi->BotLibLoadMap(name));
    } else if (!strcmp(op, "var")) {
        // "gtest botlib var NAME VALUE" has five arguments, so more than four means a value was
        // given. The variable is read back in both cases, and the printed text is what the library
        // holds, not what was typed.
        if (Argc() > 4) {
            Argv(4, value, sizeof(value));
            gi->BotLibVarSet(name, value);
        }
        gi->BotLibVarGet(name, value, sizeof(value));
        Print("gtest botlib var %s \"%s\"\n", name, value);
    } else {
        Print("gtest botlib: unknown %s\n", op);
    }
}

// "gtest aas point X Y Z", "gtest aas route A B FLAGS"
void AasCommand(const char *op) {
    if (!strcmp(op, "point")) {
        float p[3] = {ArgFloat(3), ArgFloat(4), ArgFloat(5)};
        Print("gtest aas point %d\n", gi->AAS_PointAreaNum(p));
    } else if (!strcmp(op, "route")) {
        const int from = (int)ArgFloat(3), to = (int)ArgFloat(4), flags = (int)ArgFloat(5);
        Print("gtest aas route %d\n", gi->AAS_AreaTravelTimeToGoalArea(from, nullptr, to, flags));
    } else {
        Print("gtest aas: unknown %s\n", op);
    }
}

// "gtest addbot": a bot client through the bot-client import, connected and
// begun as the game does for its bots.
void AddBotCommand() {
    const int slot = gi->BotAllocateClient();
    Print("gtest addbot %d\n", slot);
    // A negative slot means that no client could be allocated, so there is nothing to connect.
    if (slot < 0) return;
    // Connecting comes first because it marks the slot in botClient. That mark is what makes
    // G_ClientThink use the physics and G_ClientCommand print the bot's commands.
    G_ClientConnect(slot, ktrue, ktrue);
    G_ClientBegin(slot, kfalse);
}

// "gtest ea say CLIENT TEXT...": the elementary action, whose command comes
// back as the bot's client command.
void EaCommand(const char *op) {
    char text[1024];
    ArgsFrom(4, text, sizeof(text));
    if (!strcmp(op, "say")) gi->EA_Say(ArgInt(3), text);
    else Print("gtest ea: unknown %s\n", op);
}

// "gtest botchat CLIENT FILE CHAT TYPE SENDTO TARGET": a chat state for the
// bot client, its chat file loaded, an initial chat of TYPE built and entered;
// the line comes back as the bot's client command.
void BotChatCommand() {
    char file[256], chat[256], type[256];
    Argv(3, file, sizeof(file));
    Argv(4, chat, sizeof(chat));
    Argv(5, type, sizeof(type));
    // The chat state lives for this command only and is freed at the end. In between the order is
    // fixed: name, file, the chat built from TYPE, then its sending.
    const int cs = gi->BotAllocChatState();
    gi->BotSetChatName(cs, (char *)"bot", ArgInt(2));
    const int err = gi->BotLoadChatFile(cs, file, chat);
    gi->BotInitialChat(cs, type, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The length is read while the built line still waits in the state, before BotEnterChat sends
    // it.
    Print("gtest botchat %d %d %d\n", cs, err, gi->BotChatLength(cs));
    gi->BotEnterChat(cs, ArgInt(7), ArgInt(6));
    gi->BotFreeChatState(cs);
}
#endif

// "gtest pc FILE": the file read through a source handle, one line per token
// ("gtest pc token TYPE SUBTYPE INTVALUE "TEXT""), then the handle's file and
// line and the handle freed.
void PcCommand(const char *file) {
    const int h = PcLoadSource(file);
    Print("gtest pc handle %d\n", h);
    // Handle 0 means the file could not be opened, so there is nothing to read or free.
    if (!h) return;
    pc_token_s token;
    while (PcReadToken(h, &token)) {
        Print("gtest pc token %d %d %d \"%s\"\n", token.type, token.subtype, token.intValue, token.text);
    }
    char name[65];  // the size the precompiler fills
    int line = 0;
    // Asked after the last token, so the line is where reading stopped. It needs the handle, which
    // is why the handle is freed only afterwards.
    PcSourceFileAndLine(h, name, &line);
    Print("gtest pc end %s %d\n", name, line);
    PcFreeSource(h);
}

// ---- exports ----
void G_InitGame(int time, int randomSeed, int restart) {
    (void)randomSeed;
    Print("G_InitGame %d %d\n", time, restart);
    levelTime = time;
    // The arrays are globals and may still hold the previous level when the module stays loaded.
    // Everything is cleared before the engine is told about it again.
    memset(g_entities, 0, sizeof(g_entities));
    memset(g_clients, 0, sizeof(g_clients));
    memset(botBodies, 0, sizeof(botBodies));
    moverNum = -1;
    numPointMovers = 0;
    spawnOrigin[0] = spawnOrigin[1] = spawnOrigin[2] = 0;
    // All client slots count from the start, connected or not, so a player who joins later already
    // has an entity the engine knows. Locate has to come before the first spawn and link.
    numEntities = MAX_CLIENTS;
    Locate();
    RegisterSharedMemory(sharedBlock);
    CvarRegister(&g_zumptest, GAMEMODULE_CVAR, GAMEMODULE_CVAR_DEFAULT, CVAR_SERVERINFO);
    CvarRegister(&g_maxclients, "sv_maxclients", "8", 0);
    CvarRegister(&g_zumpbots, GAMEMODULE_BOTS_CVAR, "0", 0);
    SetConfigstring(GAMEMODULE_CONFIGSTRING, GAMEMODULE_CONFIGSTRING_TEXT);
    // Each call consumes one block. The loop ends with the text, or at the first token that should
    // open a block and does not.
    while (SpawnFromText()) {
    }
    // The world entity, so traces and links have something at the end.
    Spawn(ENTITYNUM_WORLD);
    // Spawn has just raised the count to ENTITYNUM_WORLD + 1, and this keeps it there. From now on
    // free slots below the world are found by their inuse mark, not by the count.
    numEntities = numEntities > ENTITYNUM_WORLD ? numEntities : ENTITYNUM_WORLD;
    Locate();
    Print("G_InitGame: %d entities, mover %d\n", numEntities, moverNum);
    // Bots come last, after the cvar that enables them is registered and the map's entities exist.
    if (BotsEnabled()) BotStart();
}

// Scripting is shut down in any case, the bot library only if this level started it. The restart
// value is merely printed.
void G_ShutdownGame(int restart) {
    Print("G_Shutdown %d\n", restart);
    ScriptShutdown();
    if (BotsEnabled()) BotStop();
}

// Null lets the client in; a text refuses it and is the reason. The text is static because the
// caller reads it after the return. A player named "refuse" is turned away, which gives the tests
// a way to reach that path.
char *G_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot) {
    static char refusal[] = GAMEMODULE_REFUSAL;
    char userinfo[1024], name[64];
    GetUserinfo(clientNum, userinfo, sizeof(userinfo));
    InfoValue(userinfo, "name", name, sizeof(name));
    Print("G_ClientConnect %d %d %d %s\n", clientNum, firstTime, isBot, name);
    // Written on each connect, so a human who takes over a bot's former slot is not moved by the
    // bot physics.
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) botClient[clientNum] = isBot != 0;
    if (!strcmp(name, "refuse")) return refusal;
    g_clients[clientNum].connected = 1;
    return nullptr;
}

// Puts the client into the world: a fresh entity and player state at the player start. It also
// ends what a bot was doing, as the goal, the crouch and the last frame time are zeroed.
void G_ClientBegin(int clientNum, kboolean allowTeamReset) {
    Print("G_ClientBegin %d %d\n", clientNum, allowTeamReset);
    gentity_s *ent = Spawn(clientNum);
    gclient_s *cl = &g_clients[clientNum];
    memset(&cl->ps, 0, sizeof(cl->ps));
    cl->ps.clientNum = clientNum;
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
        const int moveState = botBodies[clientNum].moveState;  // the library's until it shuts down
        memset(&botBodies[clientNum], 0, sizeof(botBodies[clientNum]));
        botBodies[clientNum].moveState = moveState;
    }
    for (int i = 0; i < 3; i++) cl->ps.origin[i] = spawnOrigin[i];
    SetOrigin(ent, spawnOrigin);
    ent->shared.playerState = nullptr;
    for (int i = 0; i < 3; i++) {
        // The linked box is 16 units wide, for bots as well. Their own movement traces use the
        // larger box from kBotMins, so others meet a smaller body than the bot moves with.
        ent->shared.r.mins[i] = -8;
        ent->shared.r.maxs[i] = 8;
    }
    // Marks the client as a body, which kBotMask includes, so bots are stopped by it.
    ent->shared.r.contents = CONTENTFLAG_BODY;
    LinkEntity(&ent->shared);
}

void G_ClientUserinfoChanged(int clientNum) { Print("G_ClientUserinfoChanged %d\n", clientNum); }

// The entity leaves the world before its slot is marked free. With inuse at 0, BotFrame and
// BotMoveClients pass it over, and a late G_ClientThink no longer links it again.
void G_ClientDisconnect(int clientNum) {
    Print("G_ClientDisconnect %d\n", clientNum);
    g_clients[clientNum].connected = 0;
    UnlinkEntity(&g_entities[clientNum].shared);
    g_entities[clientNum].inuse = 0;
}

// Sweeps the bot's box from start to end. Crouching lowers only the top, so the feet stay where
// they are. The pass argument is the bot's own entity, which would otherwise block its every move.
void BotBoxTrace(trace_s *tr, const vec3_t start, const vec3_t end, int crouched, int pass) {
    const vec3_t maxs = {15, 15, crouched ? kBotCrouchTop : kBotTop};
    Trace(tr, start, kBotMins, maxs, end, pass, kBotMask);
}

// Moves along the velocity for the time, sliding along every plane hit (at
// most four per move).
void BotSlideMove(float *origin, float *velocity, float time, int crouched, int pass) {
    vec3_t planes[4];
    int numplanes = 0;
    for (int bump = 0; bump < 4 && time > 0; bump++) {
        vec3_t end;
        for (int i = 0; i < 3; i++) end[i] = origin[i] + velocity[i] * time;
        trace_s tr;
        BotBoxTrace(&tr, origin, end, crouched, pass);
        // The box is stuck in something solid. The origin stays put, and the vertical speed is
        // dropped so that gravity does not pile up while the bot is stuck.
        if (tr.allsolid) {
            velocity[2] = 0;
            return;
        }
        if (tr.fraction > 0) {
            for (int i = 0; i < 3; i++) origin[i] = tr.endpos[i];
        }
        if (tr.fraction >= 1) return;
        // Only the time after the hit is left for the next try. With 0.025 s and a hit at fraction
        // 0.4, 0.015 s remain.
        time -= time * tr.fraction;
        // Each bump adds one plane and there are at most four bumps, so the index stays within
        // planes. Raising one limit means raising the other.
        for (int i = 0; i < 3; i++) planes[numplanes][i] = tr.plane.normal[i];
        numplanes++;
        // Off every plane hit so far; into two at once: along their crease.
        for (int i = 0; i < numplanes; i++) {
            // Negative means moving into the plane. Taking away slightly more than that part
            // leaves a small speed off the surface, so the next trace does not start by hitting it
            // again: 100 into a wall becomes 0.1 away from it.
            const float into = Dot(velocity, planes[i]);
            if (into >= 0) continue;
            for (int k = 0; k < 3; k++) velocity[k] -= planes[i][k] * into * 1.001f;
        }
        // Sliding off a later plane can turn the velocity back into an earlier one, as in a tight
        // corner. If more than 0.01 of that remains, the bot stops rather than jitter between the
        // two.
        for (int i = 0; i < numplanes; i++) {
            if (Dot(velocity, planes[i]) < -0.01f) {
                velocity[0] = velocity[1] = velocity[2] = 0;
                return;
            }
        }
    }
}

// The slide move, or on ground the same from up to a step higher when that
// gets farther, put back down on the step.
void BotStepSlideMove(float *origin, float *velocity, float time, int onGround, int crouched, int pass) {
    vec3_t startOrigin, startVelocity;
    for (int i = 0; i < 3; i++) {
        startOrigin[i] = origin[i];
        startVelocity[i] = velocity[i];
    }
    // The plain move is made first and directly on origin and velocity. It stands unless the
    // stepped try below, made from the saved start, gets farther.
    BotSlideMove(origin, velocity, time, crouched, pass);
    if (!onGround) return;
    vec3_t up, stepOrigin, stepVelocity;
    for (int i = 0; i < 3; i++) {
        up[i] = startOrigin[i];
        stepVelocity[i] = startVelocity[i];
    }
    up[2] += kBotStepHeight;
    trace_s tr;
    BotBoxTrace(&tr, startOrigin, up, crouched, pass);
    if (tr.allsolid) return;
    // Under a low ceiling the box rises less than the full 18 units. Going down later by this same
    // amount keeps the step from ending below the starting height.
    const float raised = tr.endpos[2] - startOrigin[2];
    for (int i = 0; i < 3; i++) stepOrigin[i] = tr.endpos[i];
    BotSlideMove(stepOrigin, stepVelocity, time, crouched, pass);
    vec3_t down;
    for (int i = 0; i < 3; i++) down[i] = stepOrigin[i];
    down[2] -= raised;
    BotBoxTrace(&tr, stepOrigin, down, crouched, pass);
    if (tr.allsolid) return;
    for (int i = 0; i < 3; i++) stepOrigin[i] = tr.endpos[i];
    // Compares squared horizontal distances, so no root is needed and height gained does not count
    // as progress.
    const float plain = (origin[0] - startOrigin[0]) * (origin[0] - startOrigin[0]) +
                        (origin[1] - startOrigin[1]) * (origin[1] - startOrigin[1]);
    const float stepped = (stepOrigin[0] - startOrigin[0]) * (stepOrigin[0] - startOrigin[0]) +
                          (stepOrigin[1] - startOrigin[1]) * (stepOrigin[1] - startOrigin[1]);
    // On open ground both tries get equally far. The small margin then keeps the plain result, and
    // rounding does not switch between them.
    if (stepped <= plain + 0.01f) return;
    for (int i = 0; i < 3; i++) {
        origin[i] = stepOrigin[i];
        velocity[i] = stepVelocity[i];
    }
    // Here tr is still the downward trace. If it landed on something, falling speed is removed, as
    // the bot now stands on the step.
    if (tr.fraction < 1 && velocity[2] < 0) velocity[2] = 0;
}

// On ground means something no steeper than about 45 degrees (normal z at least 0.7) within a
// quarter unit below the box. Rising faster than 10 counts as airborne, so a bot that has just
// jumped is not caught again while still close to the floor.
int BotGroundCheck(const float *origin, const float *velocity, int crouched, int pass) {
    if (velocity[2] > 10) return 0;
    vec3_t down = {origin[0], origin[1], origin[2] - 0.25f};
    trace_s tr;
    BotBoxTrace(&tr, origin, down, crouched, pass);
    return tr.fraction < 1 && !tr.allsolid && tr.plane.normal[2] >= 0.7f;
}

// One stretch of a bot's command: crouching, jumping, friction,
// acceleration (10 on ground, 1 in the air), gravity and the move.
void BotPhysics(int clientNum, const usercmd_s &cmd, float time) {
    gclient_s *cl = &g_clients[clientNum];
    BotBody &body = botBodies[clientNum];
    float *origin = cl->ps.origin, *velocity = cl->ps.velocity;
    // Crouching takes effect at once. Standing up is first tried with a trace of zero length using
    // the standing box, and the bot stays crouched while something is overhead.
    if (cmd.moveUp < 0) {
        body.crouched = 1;
    } else if (body.crouched) {
        trace_s tr;
        BotBoxTrace(&tr, origin, origin, 0, clientNum);
        if (!tr.allsolid && !tr.startsolid) body.crouched = 0;
    }
    body.onGround = BotGroundCheck(origin, velocity, body.crouched, clientNum);
    // Jumping clears onGround straight away, so this same stretch already skips friction, uses the
    // weak air acceleration and applies gravity. A crouched bot does not jump.
    if (body.onGround && cmd.moveUp > 0 && !body.crouched) {
        velocity[2] = kBotJumpVelocity;
        body.onGround = 0;
    }
    if (body.onGround) {
        velocity[2] = 0;
        const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
        if (speed > 0) {
            // Below a speed of 100 friction works as if the speed were 100, so a slow bot really
            // stops instead of creeping. In 0.025 s, 320 loses 48 and becomes 272; 50 loses 15 and
            // becomes 35; 10 would lose 15 and becomes 0.
            const float control = speed < kBotStopSpeed ? kBotStopSpeed : speed;
            float newspeed = speed - control * kBotFriction * time;
            if (newspeed < 0) newspeed = 0;
            velocity[0] *= newspeed / speed;
            velocity[1] *= newspeed / speed;
        }
    }
    const float yaw = cl->ps.viewangles[YAW] * (float)M_PI / 180;
    const vec3_t forward = {std::cos(yaw), std::sin(yaw), 0}, right = {std::sin(yaw), -std::cos(yaw), 0};
    vec3_t wishdir;
    // The command's keys, each up to 127, turned into the view's directions. The length is the
    // wanted speed in key units until it is scaled below.
    for (int i = 0; i < 3; i++) wishdir[i] = forward[i] * cmd.moveForward + right[i] * cmd.moveRight;
    float wishspeed = std::sqrt(Dot(wishdir, wishdir));
    if (wishspeed > 0) {
        for (int i = 0; i < 3; i++) wishdir[i] /= wishspeed;
        // A full key is 320 units a second. Two full keys at once have length 179.6, which would
        // be 452, so the cap keeps diagonal running no faster than straight.
        wishspeed = wishspeed / 127 * kBotMaxSpeed;
        if (wishspeed > kBotMaxSpeed) wishspeed = kBotMaxSpeed;
        if (body.crouched && wishspeed > kBotCrouchSpeed) wishspeed = kBotCrouchSpeed;
        const float accel = body.onGround ? kBotAccelerate : kBotAirAccelerate;
        // Only the speed already present along the wanted direction counts, and just the missing
        // part is added. In 0.025 s the ground allows 10 * 0.025 * 320 = 80, the air only 8. A
        // running bot slowed by friction from 320 to 272 thus regains its 48.
        const float addspeed = wishspeed - Dot(velocity, wishdir);
        if (addspeed > 0) {
            float accelspeed = accel * time * wishspeed;
            if (accelspeed > addspeed) accelspeed = addspeed;
            for (int i = 0; i < 3; i++) velocity[i] += accelspeed * wishdir[i];
        }
    }
    // Applied before the move: each 25 ms in the air adds 20 units a second downwards.
    if (!body.onGround) velocity[2] -= kBotGravity * time;
    BotStepSlideMove(origin, velocity, time, body.onGround, body.crouched, clientNum);
    // Checked again at the new position, so BotMoveClients reports the state after the move to the
    // library.
    body.onGround = BotGroundCheck(origin, velocity, body.crouched, clientNum);
}

// A bot's command: its milliseconds of physics (at most 200, in steps of at
// most 25), the view from its angles.
void BotThink(int clientNum, const usercmd_s &cmd) {
    gclient_s *cl = &g_clients[clientNum];
    int msec = cmd.cmdTime - cl->ps.commandTime;
    // Stored even when the command brings no new time, so the next difference is always measured
    // from the latest command.
    cl->ps.commandTime = cmd.cmdTime;
    if (msec <= 0) return;
    // Time beyond 200 ms is dropped rather than caught up: after a gap of a second the bot moves
    // for a fifth of it.
    if (msec > 200) msec = 200;
    for (int i = 0; i < 3; i++) cl->ps.viewangles[i] = (float)(cmd.angles[i] & 65535) * (360.0f / 65536);
    // Short stretches keep gravity and friction close to steady motion. A command of 60 ms runs as
    // 25, 25 and 10.
    for (; msec > 0; msec -= 25) BotPhysics(clientNum, cmd, (float)(msec < 25 ? msec : 25) / 1000.0f);
    gentity_s *ent = &g_entities[clientNum];
    // The entity is moved and linked once, after all stretches. The traces in between ignore this
    // client, so its old place does not get in the way.
    SetOrigin(ent, cl->ps.origin);
    if (ent->inuse) LinkEntity(&ent->shared);
}

// Human players: each move step moves by the command's forward, right and up
// values. Bots: physics.
// Counts the thinks that arrived with a command pointer ("gtest thinkarg"):
// the engine passes none, the module fetches the command itself.
int thinksWithCommand, thinks;

void G_ClientThink(int clientNum, usercmd_s *given) {
    thinks++;
    if (given) thinksWithCommand++;
    usercmd_s cmd;
    // The command is fetched from the engine whatever the pointer holds; the pointer is only
    // counted.
    GetUsercmd(clientNum, &cmd);
    gclient_s *cl = &g_clients[clientNum];
    gentity_s *ent = &g_entities[clientNum];
    if (clientNum >= 0 && clientNum < MAX_CLIENTS && botClient[clientNum]) {
        BotThink(clientNum, cmd);
        return;
    }
    cl->ps.commandTime = cmd.cmdTime;
    // The key values are added straight to the position, without view angles, time or collision,
    // so a test can work out the result: forward 127 moves x by 127. Right is subtracted because
    // it points along -y, as in the bot code at yaw 0.
    cl->ps.origin[0] += cmd.moveForward;
    cl->ps.origin[1] -= cmd.moveRight;
    cl->ps.origin[2] += cmd.moveUp;
    SetOrigin(ent, cl->ps.origin);
    if (ent->inuse) LinkEntity(&ent->shared);
}

// Joins the arguments with single spaces, so the original spacing is lost. The bound len + 1 <
// size keeps one byte for the terminator, and out is a valid text after each round.
void ArgsFrom(int first, char *out, int size) {
    out[0] = 0;
    for (int i = first; i < Argc(); i++) {
        char arg[1024];
        Argv(i, arg, sizeof(arg));
        // appended as far as it fits (cut silently, like the engine's own)
        int len = (int)strlen(out);
        for (const char *p = i > first ? " " : ""; *p && len + 1 < size; p++) out[len++] = *p;
        for (const char *p = arg; *p && len + 1 < size; p++) out[len++] = *p;
        out[len] = 0;
    }
}

void G_ClientCommand(int clientNum) {
    char cmd[1024], args[1024], text[1200];
    Argv(0, cmd, sizeof(cmd));
    // A bot's commands, such as the chat lines of "gtest ea" and "gtest botchat", end here as a
    // printed line, which lets the tests see what the library sent.
    if (clientNum >= 0 && clientNum < MAX_CLIENTS && botClient[clientNum]) {
        ArgsFrom(1, args, sizeof(args));
        Print("G_ClientCommand %d %s %s\n", clientNum, cmd, args);
        return;
    }
    if (!strcmp(cmd, "gecho")) {
        ArgsFrom(1, args, sizeof(args));
        // The reply is itself a server command, "print" with a quoted text. At most 1023
        // characters plus the wrapping fit into the 1200 bytes, so the closing quote is not cut
        // off.
        snprintf(text, sizeof(text), "print \"%s\n\"", args);
        SendServerCommand(clientNum, text);
        return;
    }
    snprintf(text, sizeof(text), "print \"unknown cmd %s\n\"", cmd);
    SendServerCommand(clientNum, text);
}

void MovePointMovers() {
    for (int i = 0; i < numPointMovers; i++) {
        gentity_s *ent = &g_entities[pointMovers[i]];
        vec3_t org;
        for (int k = 0; k < 3; k++) org[k] = ent->shared.r.currentOrigin[k];
        // The sum advances by one every 25 ms. For 31 of 32 values the mover goes one unit ahead,
        // and on the multiple of 32 it jumps back 31, which brings it to where it began. Mover 0
        // jumps at time 800, mover 1 already at 775.
        org[0] += ((i + levelTime / 25) & 31) ? 1 : -31;
        SetOrigin(ent, org);
        LinkEntity(&ent->shared);
    }
}

void G_RunFrame(int time) {
    // Set first, because the functions called below read it.
    levelTime = time;
    ScriptFrame();
    MovePointMovers();
    // Maps without a func_mover are done here. The mover otherwise goes one unit along x every
    // frame and does not turn back.
    if (moverNum < 0) return;
    gentity_s *ent = &g_entities[moverNum];
    vec3_t org;
    for (int i = 0; i < 3; i++) org[i] = ent->shared.r.currentOrigin[i];
    org[0] += 1;
    SetOrigin(ent, org);
    LinkEntity(&ent->shared);
}

// "gtest movers N": N small moving entities in free slots after the clients,
// on a grid 24 units apart around the player start at mid height.
void SpawnPointMovers(int count) {
    int spawned = 0;
    for (int num = MAX_CLIENTS; num < ENTITYNUM_WORLD && spawned < count; num++) {
        if (g_entities[num].inuse) continue;
        gentity_s *ent = Spawn(num);
        Copy(ent->classname, "point_mover", sizeof(ent->classname));
        ent->shared.className = ent->classname;
        const int slot = numPointMovers;
        // Sixteen columns by sixteen rows. Mover 17 is in column 1 and row 1, at -168, -168 from
        // the start. The row wraps too, so mover 256 shares the place of mover 0.
        vec3_t org = {spawnOrigin[0] - 192 + (float)(slot % 16) * 24,
                      spawnOrigin[1] - 192 + (float)(slot / 16 % 16) * 24, spawnOrigin[2] + 64};
        SetOrigin(ent, org);
        for (int i = 0; i < 3; i++) {
            ent->shared.r.mins[i] = -4;
            ent->shared.r.maxs[i] = 4;
        }
        LinkEntity(&ent->shared);
        pointMovers[numPointMovers++] = num;
        spawned++;
    }
    Print("gtest movers %d\n", numPointMovers);
}

// atoi gives 0 for text that does not begin with a number, so a mistyped entity number means
// entity 0.
int ArgInt(int n) {
    char buf[64];
    Argv(n, buf, sizeof(buf));
    return atoi(buf);
}

float ArgFloat(int n) {
    char buf[64];
    Argv(n, buf, sizeof(buf));
    return (float)atof(buf);
}

// "gtest m2 init|bolt|boltmatrix|remove <ent> ...": the skeletal imports on
// the entity's instance handle, each printing its result. "gtest m2 box <ent>
// <half>" links the entity (spawned at the player start when free, which
// clears its handle) with a body box of half-width half around its origin;
// "ik", "ikmove", "animrag" and "ragdoll" reach IK and ragdoll at the
// entity's origin.
struct GameBoltMatrix {
    float m[3][4];
};
void SkeletalCommand() {
    char what[64], text[256];
    Argv(2, what, sizeof(what));
    int n = ArgInt(3);
    if (n < 0 || n >= MAX_GENTITIES) n = 0;
    // The address of the handle, not its value: init and remove change it through this pointer.
    // The other operations test *handle first and print a fallback when the entity has no
    // instance.
    void **handle = (void **)&g_entities[n].shared.morrow2;
    Argv(4, text, sizeof(text));
    if (!strcmp(what, "box")) {
        // A box may not replace a player or the world, so other numbers are sent to the last slot
        // before the world.
        if (n < MAX_CLIENTS || n >= ENTITYNUM_WORLD) n = ENTITYNUM_WORLD - 1;
        gentity_s *ent = &g_entities[n];
        if (!ent->inuse) {
            ent = Spawn(n);
            SetOrigin(ent, spawnOrigin);
        }
        const float half = ArgFloat(4);
        for (int i = 0; i < 3; i++) ent->shared.r.mins[i] = -half, ent->shared.r.maxs[i] = half;
        ent->shared.r.contents = CONTENTFLAG_BODY;
        LinkEntity(&ent->shared);
        const float *o = ent->shared.r.currentOrigin;
        Print("gtest m2 box %d %g %g %g\n", n, o[0], o[1], o[2]);
    } else if (!strcmp(what, "init")) {
        Print("gtest m2 init %d\n", M2Init(handle, text));
    } else if (!strcmp(what, "bolt")) {
        // -1 tells a missing instance apart from a bolt number, since 0 would be a valid bolt.
        Print("gtest m2 bolt %d\n", *handle ? M2AddBolt(*handle, 0, text) : -1);
    } else if (!strcmp(what, "boltmatrix")) {
        GameBoltMatrix m = {};
        vec3_t angles = {0, 0, 0}, origin = {ArgFloat(5), ArgFloat(6), ArgFloat(7)}, scale = {0, 0, 0};
        int ok = *handle ? M2BoltMatrix(*handle, 0, ArgInt(4), (mdxaBone_s *)&m, angles, origin, scale) : 0;
        Print("gtest m2 boltmatrix %d", ok);
        // Comparing with 0 also catches negative zero, which would print as "-0" and make the
        // output depend on the sign of a rounding result.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) Print(" %g", m.m[r][c] == 0.0f ? 0.0f : m.m[r][c]);
        Print("\n");
    } else if (!strcmp(what, "anim")) {
        int ok = *handle ? M2SetAnim(*handle, text, ArgInt(5), ArgInt(6), ArgInt(7), ArgFloat(8), levelTime,
                                     ArgFloat(9))
                         : 0;
        Print("gtest m2 anim %d %d\n", ok, levelTime);
    } else if (!strcmp(what, "getanim")) {
        float frame = 0, speed = 0;
        int start = 0, end = 0, flags = 0;
        int ok = *handle ? M2GetAnim(*handle, text, levelTime, &frame, &start, &end, &flags, &speed) : 0;
        Print("gtest m2 getanim %d %g 0x%x %d\n", ok, frame, flags, levelTime);
    } else if (!strcmp(what, "surf")) {
        Print("gtest m2 surf %d\n", *handle ? M2SurfaceOnOff(*handle, text, ArgInt(5)) : 0);
    } else if (!strcmp(what, "skin")) {
        Print("gtest m2 skin %d\n", *handle ? M2SetSkin(*handle, RegisterSkin(text)) : 0);
    } else if (!strcmp(what, "ik")) {
        // "ik <ent> <bone|-> <0|1>": IK at the entity's origin, no limits.
        sharedSetBoneIKStateParams_s p = {};
        for (int i = 0; i < 3; i++) p.origin[i] = g_entities[n].shared.r.currentOrigin[i];
        p.radius = 2;
        // A dash stands for no bone name and passes null, as an empty argument is hard to type on
        // the console.
        int ok = *handle ? M2SetBoneIKState(*handle, levelTime, strcmp(text, "-") ? text : nullptr, ArgInt(5), &p)
                         : 0;
        Print("gtest m2 ik %d\n", ok);
    } else if (!strcmp(what, "ikmove")) {
        sharedIKMoveParams_s p = {};
        for (int i = 0; i < 3; i++) {
            p.origin[i] = g_entities[n].shared.r.currentOrigin[i];
            p.desiredOrigin[i] = ArgFloat(4 + i);
        }
        p.movementSpeed = ArgFloat(7);
        Print("gtest m2 ikmove %d\n", *handle ? M2IKMove(*handle, levelTime, &p) : 0);
    } else if (!strcmp(what, "animrag")) {
        sharedRagDollUpdateParams_s p = {};
        for (int i = 0; i < 3; i++) p.position[i] = g_entities[n].shared.r.currentOrigin[i];
        p.me = n;
        if (*handle) M2AnimateRag(*handle, levelTime, &p);
        Print("gtest m2 animrag\n");
    } else if (!strcmp(what, "ragdoll")) {
        sharedRagDollParams_s p = {};
        for (int i = 0; i < 3; i++) p.position[i] = g_entities[n].shared.r.currentOrigin[i];
        p.endFrame = 1;
        // A value the module picks itself. It is printed after the call, so the output shows
        // whether the import changed the field.
        p.callRagDollBegin = 7;
        if (*handle) M2SetRagDoll(*handle, &p);
        Print("gtest m2 ragdoll %d\n", p.callRagDollBegin);
    } else if (!strcmp(what, "remove")) {
        int removed = M2Remove(handle, ArgInt(4));
        // The handle is read again after the call, which was given its address. A null handle
        // means the whole instance is gone, a non-null one that it is still held.
        Print("gtest m2 remove %d %s\n", removed, *handle ? "kept" : "freed");
    } else {
        Print("gtest m2: unknown %s\n", what);
    }
}

// "gtest bad <what>": an import called with an argument it must refuse.
void BadCall(const char *what) {
    char buf[64];
    usercmd_s cmd;
    // Printed before the call, so the log names the attempt even if the engine raises an error and
    // does not come back.
    Print("gtest bad %s\n", what);
    if (!strcmp(what, "usercmd")) GetUsercmd(ArgInt(3), &cmd);
    else if (!strcmp(what, "serverinfo")) GetServerinfo(buf, ArgInt(3));
    else if (!strcmp(what, "brushnull")) SetBrushModel(&g_entities[MAX_CLIENTS].shared, nullptr);
    else if (!strcmp(what, "brushname")) SetBrushModel(&g_entities[MAX_CLIENTS].shared, "models/box.md3");
    else if (!strcmp(what, "drop")) DropClient(ArgInt(3), "dropped by gtest");
    else if (!strcmp(what, "send")) SendServerCommand(ArgInt(3), "print \"gtest send\n\"");
    else if (!strcmp(what, "subbsp")) {
        // Selects the sub-map, reads one token to show which entity text is now in use, and goes
        // back with -1 so later commands see the main map.
        SetActiveSubBSP(ArgInt(3));
        char token[256];
        kboolean more = GetEntityToken(token, sizeof(token));
        Print("gtest token %d \"%s\"\n", more, token);
        SetActiveSubBSP(-1);
    } else if (!strcmp(what, "error")) Error("gtest error");
    else Print("gtest bad: unknown %s\n", what);
}

// "gtest nav add <x> <y> <z> <flags> <radius>", "connect <a> <b>", "calc",
// "save|load <map> <checksum>", "best <a> <b>", "cost <a> <b>": the
// navigation graph through its imports, each printing its result.
void NavCommand(const char *op) {
    char map[256];
    if (!strcmp(op, "add")) {
        vec3_t p = {ArgFloat(3), ArgFloat(4), ArgFloat(5)};
        Print("gtest nav add %d\n", NavAddRawPoint(p, ArgInt(6), ArgInt(7)));
    } else if (!strcmp(op, "connect")) {
        NavHardConnect(ArgInt(3), ArgInt(4));
        Print("gtest nav connect %d %d\n", ArgInt(3), ArgInt(4));
    } else if (!strcmp(op, "calc")) {
        NavCalculatePaths(kfalse);
        Print("gtest nav calc %d\n", NavGetNumNodes());
    } else if (!strcmp(op, "save") || !strcmp(op, "load")) {
        Argv(3, map, sizeof(map));
        // Only "save" and "load" get here, so the first letter is enough to tell them apart.
        kboolean ok = op[0] == 's' ? NavSave(map, ArgInt(4)) : NavLoad(map, ArgInt(4));
        Print("gtest nav %s %d nodes %d\n", op, ok, NavGetNumNodes());
    } else if (!strcmp(op, "best")) {
        Print("gtest nav best %d\n", NavGetBestNode(ArgInt(3), ArgInt(4), -1));
    } else if (!strcmp(op, "cost")) {
        Print("gtest nav cost %d\n", NavGetPathCost(ArgInt(3), ArgInt(4)));
    } else {
        Print("gtest nav: unknown %s\n", op);
    }
}

// ---- scripting and motion files (bound variant only) ----
// Entities scripted by "gtest skarn ent"; the frame updates their task
// managers and every playing motion.
#if defined(GAMEMODULE_LEGACY)
void ScriptCommand(const char *) { Print("gtest skarn: bound variant only\n"); }
// Empty, so G_RunFrame and G_ShutdownGame can call them in either variant.
void ScriptFrame() {}
void ScriptShutdown() {}
#else
// Set by "gtest skarn ent" and cleared at shutdown. ScriptFrame touches only the task managers of
// entities marked here.
bool scripted[MAX_GENTITIES];
// An entity's scriptName points into this table. It lies outside the entity record, so the text
// survives when Spawn clears the slot.
char scriptNames[MAX_GENTITIES][64];

// Prints the complaint itself, so callers just return on false. Only after true may *n be used as
// an index.
bool EntityArg(int arg, int *n) {
    *n = ArgInt(arg);
    if (*n >= 0 && *n < MAX_GENTITIES) return true;
    Print("gtest: bad entity %d\n", *n);
    return false;
}

// "gtest skarn init|ent N NAME|run N SCRIPT", "gtest welk cache NAME|play N ID
// RELATIVE|purge N", "gtest traj N".
void ScriptCommand(const char *sub) {
    char op[256], text[256];
    Argv(2, op, sizeof(op));
    int n = 0;
    // This command has no operation word: its second argument is the entity number.
    if (!strcmp(sub, "traj")) {
        if (!EntityArg(2, &n)) return;
        const sharedEntity_s &e = g_entities[n].shared;
        Print("gtest traj %d %d %g %g %g %d\n", n, e.s.pos.trType, e.s.pos.trDelta[0], e.s.pos.trDelta[1],
              e.s.pos.trDelta[2], e.r.motionActive);
    } else if (!strcmp(sub, "skarn") && !strcmp(op, "init")) {
        gi->SKARN_Init();
        Print("gtest skarn init\n");
    } else if (!strcmp(sub, "skarn") && !strcmp(op, "ent")) {
        if (!EntityArg(3, &n)) return;
        sharedEntity_s *e = &g_entities[n].shared;
        Argv(4, scriptNames[n], sizeof(scriptNames[n]));
        // The number is set here because the slot may not have gone through Spawn. It and the
        // script name have to be in place before SKARN_InitEnt gets the entity.
        e->s.number = n;
        e->scriptName = scriptNames[n];
        gi->SKARN_InitEnt(e);
        scripted[n] = true;
        Print("gtest skarn ent %d %d\n", n, gi->SKARN_IsInitialized(n));
    } else if (!strcmp(sub, "skarn") && !strcmp(op, "run")) {
        if (!EntityArg(3, &n)) return;
        Argv(4, text, sizeof(text));
        Print("gtest skarn run %d\n", gi->SKARN_RunScript(&g_entities[n].shared, text));
    } else if (!strcmp(sub, "welk") && !strcmp(op, "cache")) {
        Argv(3, text, sizeof(text));
        Print("gtest welk cache %d\n", gi->WELK_Cache(text));
    } else if (!strcmp(sub, "welk") && !strcmp(op, "play")) {
        gi->WELK_Play(ArgInt(3), ArgInt(4), ArgInt(5) ? ktrue : kfalse);
        Print("gtest welk play\n");
    } else if (!strcmp(sub, "welk") && !strcmp(op, "purge")) {
        gi->WELK_Purge_Ent(ArgInt(3));
        Print("gtest welk purge\n");
    } else {
        Print("gtest %s: unknown %s\n", sub, op);
    }
}

// Goes through the whole table rather than up to numEntities, as the mark alone decides. The
// motions are updated afterwards, once for all entities.
void ScriptFrame() {
    for (int n = 0; n < MAX_GENTITIES; n++)
        if (scripted[n]) gi->SKARN_MaintainTaskManager(n);
    gi->WELK_UpdateEntities();
}

void ScriptShutdown() {
    gi->SKARN_Shutdown();
    // Forgets the marks, so the frames of the next level do not maintain task managers that
    // belonged to this one.
    memset(scripted, 0, sizeof(scripted));
}
#endif

kboolean G_ConsoleCommand(void) {
    char cmd[256], sub[256];
    Argv(0, cmd, sizeof(cmd));
    // False tells the engine that the command is not the module's. Everything after this returns
    // true, an unknown subcommand included, since its message has already been printed.
    if (strcmp(cmd, GAMEMODULE_CONSOLE_COMMAND)) return kfalse;
    Argv(1, sub, sizeof(sub));
    if (!sub[0]) {
        Print("gtest ok\n");
    } else if (!strcmp(sub, "bad")) {
        char what[256];
        Argv(2, what, sizeof(what));
        BadCall(what);
    } else if (!strcmp(sub, "movers")) {
        SpawnPointMovers(ArgInt(2));
    } else if (!strcmp(sub, "m2")) {
        SkeletalCommand();
    } else if (!strcmp(sub, "skin")) {
        char name[256];
        Argv(2, name, sizeof(name));
        Print("gtest skin %d\n", RegisterSkin(name));
    } else if (!strcmp(sub, "where")) {
        int n = ArgInt(2);
        if (n < 0 || n >= MAX_GENTITIES) n = 0;
        const float *o = g_entities[n].shared.r.currentOrigin;
        Print("gtest where %d %g %g %g linked %d\n", n, o[0], o[1], o[2], g_entities[n].shared.r.linked);
    } else if (!strcmp(sub, "brush")) {
        char name[256];
        int n = ArgInt(2);
        Argv(3, name, sizeof(name));
        // An unusable number falls back to the first slot after the clients.
        if (n < 0 || n >= ENTITYNUM_WORLD) n = MAX_CLIENTS;
        // An entity in use keeps its state and only changes its model; a free slot is spawned
        // first.
        gentity_s *ent = n < numEntities && g_entities[n].inuse ? &g_entities[n] : Spawn(n);
        SetBrushModel(&ent->shared, name);
        LinkEntity(&ent->shared);
        Print("gtest brush %d model %d contents %d bmodel %d\n", n, ent->shared.s.modelindex,
              ent->shared.r.contents, ent->shared.r.bmodel);
    } else if (!strcmp(sub, "subbsp")) {
        SetActiveSubBSP(ArgInt(2));
        Print("gtest subbsp %d\n", ArgInt(2));
    } else if (!strcmp(sub, "tokens")) {
        char token[1024];
        int count = 0;
        while (GetEntityToken(token, sizeof(token))) {
            Print("gtest token \"%s\"\n", token);
            // Stops after the 65th token, so a long entity text does not flood the log. Reading
            // moves the engine's position on, and a second "gtest tokens" continues from there.
            if (++count > 64) break;
        }
        Print("gtest tokens %d\n", count);
    } else if (!strcmp(sub, "trace")) {
        vec3_t start = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
        vec3_t end = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
        // An optional eighth argument: the trace flags; then a second line
        // gives the end position.
        const int flags = Argc() > 8 ? ArgInt(8) : 0;
        trace_s tr;
        // Null for both box corners makes this a line without thickness, and a mask of -1 has all
        // bits set, so any kind of content can stop it.
        Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, -1, flags);
        Print("gtest trace %g %d %d\n", tr.fraction, tr.entityNum, tr.startsolid);
        if (Argc() > 8) Print("gtest trace end %g %g %g\n", tr.endpos[0], tr.endpos[1], tr.endpos[2]);
    } else if (!strcmp(sub, "contents")) {
        vec3_t p = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
        Print("gtest contents %d\n", PointContents(p, ENTITYNUM_NONE));
    } else if (!strcmp(sub, "pvs")) {
        vec3_t a = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
        vec3_t b = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
        Print("gtest pvs %d %d\n", InPVS(a, b), InPVSIgnorePortals(a, b));
    } else if (!strcmp(sub, "box")) {
        vec3_t mins = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
        vec3_t maxs = {ArgFloat(5), ArgFloat(6), ArgFloat(7)};
        int list[64];
        int n = EntitiesInBox(mins, maxs, list, 64);
        Print("gtest box %d", n);
        for (int i = 0; i < n; i++) Print(" %d", list[i]);
        Print("\n");
        // Tests the same box against the map's mover alone; without a mover the second line is
        // left out.
        if (moverNum >= 0)
            Print("gtest contact %d\n", EntityContact(mins, maxs, &g_entities[moverNum].shared));
    } else if (!strcmp(sub, "portal")) {
        int n = ArgInt(2);
        if (n < 0 || n >= MAX_GENTITIES) n = 0;
        AdjustAreaPortalState(&g_entities[n].shared, ArgInt(3));
        Print("gtest portal %d\n", ArgInt(3));
    } else if (!strcmp(sub, "timer")) {
        void *timer = nullptr;
        PrecisionTimerStart(&timer);
        Print("gtest timer %d\n", PrecisionTimerEnd(timer));
    } else if (!strcmp(sub, "siege")) {
        siegePers_s pers;
        if (Argc() > 4) {
            pers.beginTime = ArgInt(2);
            pers.lastTeam = ArgInt(3);
            pers.lastTime = ArgInt(4);
            SiegePersSet(&pers);
        }
        // Cleared between storing and fetching, so the printed numbers come from the engine and
        // not from what was just typed. With fewer arguments only the fetch is done, which shows
        // whether the values outlived a map change.
        memset(&pers, 0, sizeof(pers));
        SiegePersGet(&pers);
        Print("gtest siege %d %d %d\n", pers.beginTime, pers.lastTeam, pers.lastTime);
    } else if (!strcmp(sub, "cvar")) {
        char value[256];
        Argv(2, value, sizeof(value));
        if (value[0]) CvarSet(GAMEMODULE_CVAR, value);
        // The module's copy does not follow the cvar by itself; this refreshes it. The
        // modification count is printed so a test can tell a change from an unchanged value.
        CvarUpdate(&g_zumptest);
        Print("gtest cvar %s %d\n", g_zumptest.string, g_zumptest.modificationCount);
    } else if (!strcmp(sub, "thinkarg")) {
        Print("gtest thinkarg %d of %d\n", thinksWithCommand, thinks);
    } else if (!strcmp(sub, "cs")) {
        char value[1024];
        GetConfigstring(ArgInt(2), value, sizeof(value));
        Print("gtest cs %d \"%s\"\n", ArgInt(2), value);
    } else if (!strcmp(sub, "serverinfo")) {
        char info[1024];
        GetServerinfo(info, sizeof(info));
        Print("gtest serverinfo %s\n", info);
    } else if (!strcmp(sub, "cull")) {
        SetServerCull(ArgFloat(2));
        Print("gtest cull %g\n", ArgFloat(2));
    } else if (!strcmp(sub, "drop")) {
        char reason[256];
        Argv(3, reason, sizeof(reason));
        DropClient(ArgInt(2), reason);
    } else if (!strcmp(sub, "send")) {
        char text[1024];
        ArgsFrom(3, text, sizeof(text));
        SendServerCommand(ArgInt(2), text);
    } else if (!strcmp(sub, "skarn") || !strcmp(sub, "welk") || !strcmp(sub, "traj")) {
        ScriptCommand(sub);
    } else if (!strcmp(sub, "botlib")) {
        char op[256];
        Argv(2, op, sizeof(op));
        BotCommand(op);
    } else if (!strcmp(sub, "addbot")) {
        AddBotCommand();
    } else if (!strcmp(sub, "botchat")) {
        BotChatCommand();
    } else if (!strcmp(sub, "botgoal")) {
        BotGoalCommand();
    } else if (!strcmp(sub, "ea")) {
        char op[256];
        Argv(2, op, sizeof(op));
        EaCommand(op);
    } else if (!strcmp(sub, "pc")) {
        char file[256];
        Argv(2, file, sizeof(file));
        PcCommand(file);
    } else if (!strcmp(sub, "nav")) {
        char op[256];
        Argv(2, op, sizeof(op));
        NavCommand(op);
    } else if (!strcmp(sub, "aas")) {
        char op[256];
        Argv(2, op, sizeof(op));
        AasCommand(op);
    } else if (!strcmp(sub, "shared")) {
        Print("gtest shared \"%s\"\n", sharedBlock);
    } else {
        Print("gtest: unknown %s\n", sub);
    }
    return ktrue;
}

int G_BotAIStartFrame(int time) {
    if (BotsEnabled()) BotFrame(time);
    return 0;
}

void G_NotetrackCallback(int entityNum, const char *note) {
    Print("G_Notetrack %d %s\n", entityNum, note);
}

int G_SpawnRMGEntity(void) { return 0; }

// ---- scripting callbacks: arguments in the shared block ----
int32_t BlockInt(int offset) {
    // memcpy reads the four bytes at any offset without asking for alignment and without treating
    // the char array as an int. BlockFloat and SetBlockFloat do the same.
    int32_t v;
    memcpy(&v, sharedBlock + offset, 4);
    return v;
}
float BlockFloat(int offset) {
    float v;
    memcpy(&v, sharedBlock + offset, 4);
    return v;
}
void SetBlockFloat(int offset, float v) { memcpy(sharedBlock + offset, &v, 4); }
const char *BlockText(int offset) { return sharedBlock + offset; }

int G_PlaySound(void) {
    // Two ints at 0 and 4, then a text at 8 with room for 2048 bytes, which puts the second text
    // at 8 + 2048 = 2056. G_Set and G_Play use the same layout.
    Print("G_PlaySound %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return 0;
}
// Finishes at once (answers 1) when the value is "now".
int G_Set(void) {
    Print("G_Set %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return !strcmp(BlockText(2056), "now");
}
// The lerp callbacks move what they are given by +1 on every axis.
void G_Lerp2Pos(void) {
    // The first vector is at 8, the second at 20, a float at 32 and a flag at 36. A non-zero flag
    // means the second vector is not in use, and it is then left alone. Results are written over
    // the arguments.
    Print("G_Lerp2Pos %d %d %g %d\n", BlockInt(0), BlockInt(4), BlockFloat(32), BlockInt(36));
    for (int i = 0; i < 3; i++) SetBlockFloat(8 + 4 * i, BlockFloat(8 + 4 * i) + 1);
    if (!BlockInt(36))
        for (int i = 0; i < 3; i++) SetBlockFloat(20 + 4 * i, BlockFloat(20 + 4 * i) + 1);
}
// Both single-vector callbacks share this body and differ in the printed name. With one vector at
// 8 the float follows at 20.
void G_Lerp2Vector(const char *which) {
    Print("G_%s %d %d %g\n", which, BlockInt(0), BlockInt(4), BlockFloat(20));
    for (int i = 0; i < 3; i++) SetBlockFloat(8 + 4 * i, BlockFloat(8 + 4 * i) + 1);
}
void G_Lerp2Origin(void) { G_Lerp2Vector("Lerp2Origin"); }
void G_Lerp2Angles(void) { G_Lerp2Vector("Lerp2Angles"); }
int G_GetTag(void) {
    // The text starts at 4 here, so the int after it is at 4 + 2048 = 2052 and the vector at 2056.
    // Doubling the vector in place lets a test recognise the answer: 1 2 3 comes back as 2 4 6.
    Print("G_GetTag %d \"%s\" %d\n", BlockInt(0), BlockText(4), BlockInt(2052));
    for (int i = 0; i < 3; i++) SetBlockFloat(2056 + 4 * i, BlockFloat(2056 + 4 * i) * 2);
    return 1;
}
int G_Lerp2Start(void) {
    Print("G_Lerp2Start %d %d %g\n", BlockInt(0), BlockInt(4), BlockFloat(8));
    return 1;
}
int G_Lerp2End(void) {
    Print("G_Lerp2End %d %d %g\n", BlockInt(0), BlockInt(4), BlockFloat(8));
    return 1;
}
// Shared by use, kill and remove, which all pass an entity number and a name. They only report the
// call and change no entity.
int G_EntityName(const char *which) {
    Print("G_%s %d \"%s\"\n", which, BlockInt(0), BlockText(4));
    return 1;
}
int G_Use(void) { return G_EntityName("Use"); }
int G_Kill(void) { return G_EntityName("Kill"); }
int G_Remove(void) { return G_EntityName("Remove"); }
int G_Play(void) {
    Print("G_Play %d %d \"%s\" \"%s\"\n", BlockInt(0), BlockInt(4), BlockText(8), BlockText(2056));
    return 1;
}
// Variables named "known..." exist: float 2.5, vector doubled, string "value".
int G_GetFloat(void) {
    // Only the first five letters are compared, so "known" and "known_speed" both exist. For other
    // names 0 is returned and the block stays as it was.
    if (strncmp(BlockText(8), "known", 5)) return 0;
    SetBlockFloat(2056, 2.5f);
    return 1;
}
int G_GetVector(void) {
    if (strncmp(BlockText(8), "known", 5)) return 0;
    for (int i = 0; i < 3; i++) SetBlockFloat(2056 + 4 * i, BlockFloat(2056 + 4 * i) * 2);
    return 1;
}
int G_GetString(void) {
    if (strncmp(BlockText(8), "known", 5)) return 0;
    char name[256];
    // The name is taken out of the block before the answer is written into the same block, and it
    // is cut to 255 characters.
    Copy(name, BlockText(8), sizeof(name));
    snprintf(sharedBlock + 2056, GAME_SHARED_TEXT_MAX, "value of %s", name);
    return 1;
}
void G_SoundIndex(void) { Print("G_SoundIndex \"%s\"\n", BlockText(0)); }
// The length serves as the number, so a test can predict it: "walk" gives 4.
int G_GetSetIDForString(void) { return (int)strlen(BlockText(0)); }

// The navigation questions get fixed answers: paths and sight lines are clear, no node has failed,
// and entity queries return 0. The graph's results in the tests thus do not depend on the game.
int G_NavEnt(int) { return 0; }
int G_ClearPathToPoint(int, vec3_t, vec3_t, vec3_t, int, int) { return 1; }
int G_ClearLOS2(int, const vec3_t) { return 1; }
int G_ClearPathBetweenPoints(vec3_t, vec3_t, vec3_t, vec3_t, int, int) { return 1; }
int G_CheckNodeFailed(int, int) { return 0; }
void G_FindCombatPoints(void) { Print("G_FindCombatPoints\n"); }
int G_GetItemIndexByTag(int, int) { return 0; }

// The order follows the members of gameexport_s, as nothing is named here; G_NavEnt fills four
// neighbouring places. Two functions with the same signature can be swapped without an error. The
// legacy variant does not use the table, hence the attribute.
[[maybe_unused]] gameexport_s exports = {
    G_InitGame, G_ShutdownGame, G_ClientConnect, G_ClientBegin, G_ClientUserinfoChanged,
    G_ClientDisconnect, G_ClientCommand, G_ClientThink, G_RunFrame, G_ConsoleCommand,
    G_BotAIStartFrame, G_NotetrackCallback, G_SpawnRMGEntity, G_PlaySound, G_Set, G_Lerp2Pos,
    G_Lerp2Origin, G_Lerp2Angles, G_GetTag, G_Lerp2Start, G_Lerp2End, G_Use, G_Kill, G_Remove,
    G_Play, G_GetFloat, G_GetVector, G_GetString, G_SoundIndex, G_GetSetIDForString,
    G_ClearPathToPoint, G_ClearLOS2, G_ClearPathBetweenPoints, G_CheckNodeFailed, G_NavEnt, G_NavEnt,
    G_NavEnt, G_NavEnt, G_FindCombatPoints, G_GetItemIndexByTag,
};

}  // namespace

#if defined(GAMEMODULE_LEGACY)
EXPORT void dllEntry(syscall_t syscallFunction) { syscallPtr = syscallFunction; }

// All arguments arrive as ints, and a command uses only the leading ones it needs. For the client
// think and the note callback a1 carries a pointer, which fits because the module is built for
// i386. Script callbacks take nothing from here, as their arguments are in the shared block.
EXPORT intptr_t vmMain(int command, int a0, int a1, int a2, int, int, int, int, int, int, int, int,
                       int) {
    switch (command) {
    case GAME_INIT: G_InitGame(a0, a1, a2); return 0;
    case GAME_SHUTDOWN: G_ShutdownGame(a0); return 0;
    // The refusal text goes back as a number the engine casts to a pointer; 0 means accepted.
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
    // Commands without a case are answered with 0, so an engine may send one the module does not
    // handle.
    default: return 0;
    }
}
#else
EXPORT void *GetModuleAPI(int apiVersion, void *imports) {
    // The version is compared before the table is stored, because a table of another version may
    // have its functions in other places. On a mismatch gi stays untouched and the engine gets
    // null.
    if (apiVersion != GAME_API_VERSION) return nullptr;
    gi = (gameimport_s *)imports;
    return &exports;
}
#endif

#endif
