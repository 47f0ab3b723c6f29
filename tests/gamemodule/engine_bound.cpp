// The engine through the bound import table (the bound variant): the calls
// the module makes, its export table and its entry point GetModuleAPI.
#include "tests/gamemodule/module.h"


namespace zumpgame {

// Wraps the engine's function table in plain functions, so the rest of the module can call the
// engine by the same names and signatures in either variant. The engine calls GetModuleAPI first,
// which stores its import table in gi and hands back the exports table. From then on control
// enters through the G_ functions in exports and leaves through the wrappers, which forward to gi
// and fill in the arguments the module never varies. The pointer gi is the state they share, so no
// wrapper may run before GetModuleAPI has accepted the version.
gameimport_s *gi;

// The text goes in as an argument to "%s" and not as the format itself, so a percent sign in a map
// name or player text is printed as it stands instead of being read as a conversion.
void PrintText(const char *text) { gi->Print("%s", text); }

// The error level is fixed to ERROR_DROP, so callers cannot choose another one; "%s" guards the
// text as in PrintText.
void Error(const char *text) { gi->Error(ERROR_DROP, "%s", text); }

int Argc() { return gi->Argc(); }
void Argv(int n, char *buf, int size) { gi->Argv(n, buf, size); }
int RegisterSkin(const char *name) { return gi->RE_RegisterSkin(name); }
// Takes the address of the handle, so the engine can write the caller's variable; M2Remove and
// M2Clean do the same, while the other skeletal calls take the handle by value.
int M2Init(void **h, const char *file) { return gi->M2API_InitMorrow2Model(h, file, 0, 0, 0, 0, 0); }
int M2AddBolt(void *h, int model, const char *name) { return gi->M2API_AddBolt(h, model, name); }
kboolean M2BoltMatrix(void *h, int model, int bolt, mdxaBone_s *m, const vec3_t angles, const vec3_t origin,
                      vec3_t scale) {
    // The 0 and nullptr before scale are fixed, so a caller cannot supply those two arguments
    // through this wrapper.
    return gi->M2API_GetBoltMatrix(h, model, bolt, m, angles, origin, 0, nullptr, scale);
}
kboolean M2Remove(void **h, int model) { return gi->M2API_RemoveMorrow2Model(h, model); }
void M2Clean(void **h) { gi->M2API_CleanMorrow2Models(h); }
kboolean M2SetAnim(void *h, const char *bone, int start, int end, int flags, float speed, int time, float setFrame) {
    // The 0 after the handle fixes the model index, so this sets bones on the first model only;
    // M2AddBolt and M2BoltMatrix let the caller pick the model.
    return gi->M2API_SetBoneAnim(h, 0, bone, start, end, flags, speed, time, setFrame, 0);
}
kboolean M2GetAnim(void *h, const char *bone, int time, float *frame, int *start, int *end, int *flags,
                   float *speed) {
    return gi->M2API_GetBoneAnim(h, bone, time, frame, start, end, flags, speed, nullptr, 0);
}
kboolean M2SurfaceOnOff(void *h, const char *name, int flags) { return gi->M2API_SetSurfaceOnOff(h, name, flags); }
// The same skin handle fills both skin arguments, again for model index 0.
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
// Both sizes are strides in bytes. The engine steps through the module's arrays with them, so they
// must be the sizes of the module's full records and not of the shared parts the pointer types
// name.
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
           int pass, int mask, int flags) {
    // The flags go in between two fixed zeros. Zero flags use this same import, whereas the legacy
    // variant switches to another call number.
    gi->Trace(tr, start, mins, maxs, end, pass, mask, 0, flags, 0);
}
int PointContents(const vec3_t p, int pass) { return gi->PointContents(p, pass); }
kboolean InPVS(const vec3_t a, const vec3_t b) { return gi->InPVS(a, b); }
kboolean InPVSIgnorePortals(const vec3_t a, const vec3_t b) { return gi->InPVSIgnorePortals(a, b); }
void AdjustAreaPortalState(sharedEntity_s *e, kboolean open) { gi->AdjustAreaPortalState(e, open); }
void LinkEntity(sharedEntity_s *e) { gi->LinkEntity(e); }
void UnlinkEntity(sharedEntity_s *e) { gi->UnlinkEntity(e); }
// The last argument is the room in list counted in entries, not in bytes.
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
// Start gets the address of the caller's timer variable and PrecisionTimerEnd gets its value, so
// the same variable has to be kept between the two calls.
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

namespace {

// Filled by position, so the order must match the members of gameexport_s; swapping two functions
// of the same signature would still compile and send the engine to the wrong one. G_NavEnt fills
// four slots in a row. The table has static storage because the engine keeps using the returned
// pointer after GetModuleAPI ends.
gameexport_s exports = {
    G_InitGame, G_ShutdownGame, G_ClientConnect, G_ClientBegin, G_ClientUserinfoChanged,
    G_ClientDisconnect, G_ClientCommand, G_ClientThink, G_RunFrame, G_ConsoleCommand,
    G_BotAIStartFrame, G_NotetrackCallback, G_SpawnRMGEntity, G_PlaySound, G_Set, G_Lerp2Pos,
    G_Lerp2Origin, G_Lerp2Angles, G_GetTag, G_Lerp2Start, G_Lerp2End, G_Use, G_Kill, G_Remove,
    G_Play, G_GetFloat, G_GetVector, G_GetString, G_SoundIndex, G_GetSetIDForString,
    G_ClearPathToPoint, G_ClearLOS2, G_ClearPathBetweenPoints, G_CheckNodeFailed, G_NavEnt, G_NavEnt,
    G_NavEnt, G_NavEnt, G_FindCombatPoints, G_GetItemIndexByTag,
};

}  // namespace

// Trades tables with the engine: its imports are kept in gi and the address of exports is
// returned, or null when the versions differ.
EXPORT void *GetModuleAPI(int apiVersion, void *imports) {
    // Checked before imports is touched, since another version may lay the table out differently.
    // On a mismatch gi keeps its old value.
    if (apiVersion != GAME_API_VERSION) return nullptr;
    gi = (gameimport_s *)imports;
    return &exports;
}

}  // namespace zumpgame
