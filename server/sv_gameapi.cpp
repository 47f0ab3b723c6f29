// Calls into the game module, one routine per export. A bound module is
// called through ge with currentVM set to gvm; a legacy module through
// VM_Call with the export's slot number as the command. The scripting
// callbacks pass their arguments through the shared block the module
// registered; their layouts are written and read back here.
#include "server/sv_game.h"

#include <cstring>

// Pointers travel to a legacy module as 32-bit integers.
static int P(const void *p) { return (int)(intptr_t)p; }

// The swap object belongs to the inner block, so the previous module becomes current again only
// after the export has returned its value. The macro returns from the enclosing routine and
// therefore has to be its last statement; in void routines it returns a void expression, which C++
// allows.
#define GVM_BOUND(call)     \
    do {                    \
        VMSwap swap(gvm);   \
        return ge->call;    \
    } while (0)

// The legacy test comes first here and in the routines below, and its branch must return: ge holds
// no exports for a legacy module, so falling through to GVM_BOUND would call through the wrong
// table or none. gvm itself must not be null.
void GVM_InitGame(int levelTime, int randomSeed, int restart) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_INIT, levelTime, randomSeed, restart);
        return;
    }
    GVM_BOUND(InitGame(levelTime, randomSeed, restart));
}

// Only the game's own shutdown runs here; the module stays loaded, and freeing it is left to the
// caller. SV_RestartGame passes 1 and SV_UnbindGame passes 0.
void GVM_ShutdownGame(int restart) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_SHUTDOWN, restart);
        return;
    }
    GVM_BOUND(ShutdownGame(restart));
}

// The text returned belongs to the module. A legacy module hands its address back as an integer,
// which is turned into a pointer again without copying the text.
char *GVM_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot) {
    if (gvm->legacy)
        return (char *)(intptr_t)VM_Call(gvm, GAME_CLIENT_CONNECT, clientNum, firstTime, isBot);
    GVM_BOUND(ClientConnect(clientNum, firstTime, isBot));
}

void GVM_ClientBegin(int clientNum) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_CLIENT_BEGIN, clientNum);
        return;
    }
    GVM_BOUND(ClientBegin(clientNum, ktrue));
}

void GVM_ClientUserinfoChanged(int clientNum) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_CLIENT_USERINFO_CHANGED, clientNum);
        return;
    }
    GVM_BOUND(ClientUserinfoChanged(clientNum));
}

void GVM_ClientDisconnect(int clientNum) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_CLIENT_DISCONNECT, clientNum);
        return;
    }
    GVM_BOUND(ClientDisconnect(clientNum));
}

void GVM_ClientCommand(int clientNum) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_CLIENT_COMMAND, clientNum);
        return;
    }
    GVM_BOUND(ClientCommand(clientNum));
}

// The command pointer is always NULL: the module fetches the command through
// SV_GetUsercmd (import slot 32), for bots and clients alike.
void GVM_ClientThink(int clientNum) {
    if (gvm->legacy) {
        // The trailing 0 is the null command pointer in integer form.
        VM_Call(gvm, GAME_CLIENT_THINK, clientNum, 0);
        return;
    }
    GVM_BOUND(ClientThink(clientNum, nullptr));
}

void GVM_RunFrame(int levelTime) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_RUN_FRAME, levelTime);
        return;
    }
    GVM_BOUND(RunFrame(levelTime));
}

// The module's answer goes out unchanged through SV_GameCommand, which has already checked that a
// level runs and a module is bound.
kboolean GVM_ConsoleCommand(void) {
    if (gvm->legacy) return (kboolean)VM_Call(gvm, GAME_CONSOLE_COMMAND);
    GVM_BOUND(ConsoleCommand());
}

int GVM_BotAIStartFrame(int time) {
    if (gvm->legacy) return (int)VM_Call(gvm, GAME_BOTAI_STARTFRAME, time);
    GVM_BOUND(BotAIStartFrame(time));
}

void GVM_WELK_NotetrackCallback(int entityNum, const char *note) {
    if (gvm->legacy) {
        // The module receives the address of the note and not a copy, so the text must stay alive
        // until the call returns.
        VM_Call(gvm, GAME_WELK_NOTETRACK_CALLBACK, entityNum, P(note));
        return;
    }
    GVM_BOUND(WELK_NotetrackCallback(entityNum, note));
}

int GVM_SpawnRMGEntity(void) {
    if (gvm->legacy) return (int)VM_Call(gvm, GAME_SPAWN_RMG_ENTITY);
    GVM_BOUND(SpawnRMGEntity());
}

// The scripting exports take no arguments: everything is in the block.
#define GVM_SCRIPT_INT(name, command)                      \
    int GVM_SKARN_##name(void) {                           \
        if (gvm->legacy) return (int)VM_Call(gvm, command); \
        GVM_BOUND(SKARN_##name());                         \
    }
// The void form needs a body of its own: it drops the result of VM_Call and returns explicitly, so
// that a legacy module never reaches the export table.
#define GVM_SCRIPT_VOID(name, command)    \
    void GVM_SKARN_##name(void) {         \
        if (gvm->legacy) {                \
            VM_Call(gvm, command);        \
            return;                       \
        }                                 \
        GVM_BOUND(SKARN_##name());        \
    }

// This line defines GVM_SKARN_PlaySound, which sends GAME_SKARN_PLAYSOUND to a legacy module and
// calls ge->SKARN_PlaySound() on a bound one. Nothing checks that a name and its command belong
// together, so keep each pair matched. The uniform signatures let the SV_GameScript routines below
// pick a callback through a function pointer.
GVM_SCRIPT_INT(PlaySound, GAME_SKARN_PLAYSOUND)
GVM_SCRIPT_INT(Set, GAME_SKARN_SET)
GVM_SCRIPT_VOID(Lerp2Pos, GAME_SKARN_LERP2POS)
GVM_SCRIPT_VOID(Lerp2Origin, GAME_SKARN_LERP2ORIGIN)
GVM_SCRIPT_VOID(Lerp2Angles, GAME_SKARN_LERP2ANGLES)
GVM_SCRIPT_INT(GetTag, GAME_SKARN_GETTAG)
GVM_SCRIPT_INT(Lerp2Start, GAME_SKARN_LERP2START)
GVM_SCRIPT_INT(Lerp2End, GAME_SKARN_LERP2END)
GVM_SCRIPT_INT(Use, GAME_SKARN_USE)
GVM_SCRIPT_INT(Kill, GAME_SKARN_KILL)
GVM_SCRIPT_INT(Remove, GAME_SKARN_REMOVE)
GVM_SCRIPT_INT(Play, GAME_SKARN_PLAY)
GVM_SCRIPT_INT(GetFloat, GAME_SKARN_GETFLOAT)
GVM_SCRIPT_INT(GetVector, GAME_SKARN_GETVECTOR)
GVM_SCRIPT_INT(GetString, GAME_SKARN_GETSTRING)
GVM_SCRIPT_VOID(SoundIndex, GAME_SKARN_SOUNDINDEX)
GVM_SCRIPT_INT(GetSetIDForString, GAME_SKARN_GETSETIDFORSTRING)

int GVM_NAV_ClearPathToPoint(int entID, vec3_t pmins, vec3_t pmaxs, vec3_t point, int clipmask,
                             int okToHitEnt) {
    // Vectors cross as addresses of the caller's arrays, in the same argument order as the export.
    if (gvm->legacy)
        return (int)VM_Call(gvm, GAME_NAV_CLEARPATHTOPOINT, entID, P(pmins), P(pmaxs), P(point),
                            clipmask, okToHitEnt);
    GVM_BOUND(NAV_ClearPathToPoint(entID, pmins, pmaxs, point, clipmask, okToHitEnt));
}

int GVM_NPC_ClearLOS2(int entID, const vec3_t end) {
    // The command is spelled NAV although the export is spelled NPC. P also drops the const of
    // end, so only the bound path has the compiler guard the vector against writing.
    if (gvm->legacy) return (int)VM_Call(gvm, GAME_NAV_CLEARLOS2, entID, P(end));
    GVM_BOUND(NPC_ClearLOS2(entID, end));
}

int GVM_NAVNEW_ClearPathBetweenPoints(vec3_t start, vec3_t end, vec3_t mins, vec3_t maxs,
                                      int ignore, int clipmask) {
    if (gvm->legacy)
        return (int)VM_Call(gvm, GAME_NAVNEW_CLEARPATHBETWEENPOINTS, P(start), P(end), P(mins),
                            P(maxs), ignore, clipmask);
    GVM_BOUND(NAVNEW_ClearPathBetweenPoints(start, end, mins, maxs, ignore, clipmask));
}

int GVM_NAV_CheckNodeFailedForEnt(int entID, int nodeNum) {
    if (gvm->legacy) return (int)VM_Call(gvm, GAME_NAV_CHECKNODEFAILEDFORENT, entID, nodeNum);
    GVM_BOUND(NAV_CheckNodeFailedForEnt(entID, nodeNum));
}

// For exports that take one entity number and answer an int. The name is pasted behind NAV_ for
// both the routine and the export, so it must match the export's spelling exactly.
#define GVM_NAV_ENT(name, command)                                   \
    int GVM_NAV_##name(int entityNum) {                              \
        if (gvm->legacy) return (int)VM_Call(gvm, command, entityNum); \
        GVM_BOUND(NAV_##name(entityNum));                            \
    }
GVM_NAV_ENT(EntIsUnlockedDoor, GAME_NAV_ENTISUNLOCKEDDOOR)
GVM_NAV_ENT(EntIsDoor, GAME_NAV_ENTISDOOR)
GVM_NAV_ENT(EntIsBreakable, GAME_NAV_ENTISBREAKABLE)
GVM_NAV_ENT(EntIsRemovableUsable, GAME_NAV_ENTISREMOVABLEUSABLE)

void GVM_NAV_FindCombatPointWaypoints(void) {
    if (gvm->legacy) {
        VM_Call(gvm, GAME_NAV_FINDCOMBATPOINTWAYPOINTS);
        return;
    }
    GVM_BOUND(NAV_FindCombatPointWaypoints());
}

int GVM_BG_GetItemIndexByTag(int tag, int type) {
    if (gvm->legacy) return (int)VM_Call(gvm, GAME_GETITEMINDEXBYTAG, tag, type);
    GVM_BOUND(BG_GetItemIndexByTag(tag, type));
}

// ---- the shared block of the scripting callbacks ----

// Field offsets of the block's layouts.
enum : int {
    // Offsets are in bytes and the module reads the same ones, so they cannot change on one side
    // alone. The layouts overlap: which meaning an offset has depends on the export called. A text
    // at 4 has 2048 bytes before SHARED_LOOKUP, and one at 8 has 2048 before SHARED_RESULT, so
    // GAME_SHARED_TEXT_MAX must not exceed 2048.
    SHARED_FIRST = 0,       // task number, or entity number, or a text
    SHARED_SECOND = 4,      // entity number or value type, or a name
    SHARED_DATA = 8,        // first text, variable name, vector or float
    // A vector is three floats of 4 bytes, so the field after the one at 8 starts at 8 + 12 = 20,
    // and the one after a second vector at 20 + 12 = 32.
    SHARED_VECTOR2 = 20,    // angles of Lerp2Pos; duration of Lerp2Origin/Angles
    SHARED_DURATION = 32,   // duration of Lerp2Pos
    SHARED_NOANGLES = 36,   // 1 when Lerp2Pos is given no angles
    SHARED_LOOKUP = 2052,   // lookup kind of GetTag
    SHARED_RESULT = 2056,   // second text, results
};

// The block, or null with a warning when the module registered none.
static char *SV_SharedBlock(const char *caller) {
    if (!sv.gameSharedMemory)
        Com_Printf("WARNING: %s: the game module registered no shared memory\n", caller);
    return sv.gameSharedMemory;
}

// Copying bytes avoids any demand on the block's alignment and any access through a wrongly typed
// pointer. The int32_t parameter fixes the field at 4 bytes.
static void PutInt(char *block, int offset, int32_t v) { memcpy(block + offset, &v, sizeof(v)); }
static void PutFloat(char *block, int offset, float v) { memcpy(block + offset, &v, sizeof(v)); }
static float GetFloat(const char *block, int offset) {
    float v;
    memcpy(&v, block + offset, sizeof(v));
    return v;
}
static void PutVector(char *block, int offset, const vec3_t v) {
    // For a vector at offset 8 the components land at 8, 12 and 16.
    for (int i = 0; i < 3; i++) PutFloat(block, offset + 4 * i, v[i]);
}
static void GetVector(const char *block, int offset, vec3_t v) {
    for (int i = 0; i < 3; i++) v[i] = GetFloat(block, offset + 4 * i);
}
// Every text is cut to GAME_SHARED_TEXT_MAX bytes, terminator included.
static void PutText(char *block, int offset, const char *text) {
    // A null text is stored as an empty one, which also wipes the start of whatever an earlier
    // callback left there.
    K_strncpyz(block + offset, text ? text : "", GAME_SHARED_TEXT_MAX);
}

int SV_GameScriptTexts(int exportNum, int taskID, int entID, const char *text1,
                       const char *text2) {
    int (*call)(void);
    // The export is chosen before the block is touched, so an unknown number answers 0 without a
    // warning and without changing the block.
    switch (exportNum) {
    case GAME_SKARN_PLAYSOUND: call = GVM_SKARN_PlaySound; break;
    case GAME_SKARN_SET: call = GVM_SKARN_Set; break;
    case GAME_SKARN_PLAY: call = GVM_SKARN_Play; break;
    default: return 0;
    }
    char *block = SV_SharedBlock("SV_GameScriptTexts");
    if (!block) return 0;
    PutInt(block, SHARED_FIRST, taskID);
    PutInt(block, SHARED_SECOND, entID);
    // This copy has to end before SHARED_RESULT, because text2 may be the answer of an earlier
    // SV_GameScriptGetString that still lies there.
    PutText(block, SHARED_DATA, text1);
    // A value that is a string answer already lies at its offset.
    if (text2 != block + SHARED_RESULT) PutText(block, SHARED_RESULT, text2);
    return call();
}

void SV_GameScriptLerp2Pos(int taskID, int entID, vec3_t origin, vec3_t angles, float duration) {
    char *block = SV_SharedBlock("SV_GameScriptLerp2Pos");
    if (!block) return;
    PutInt(block, SHARED_FIRST, taskID);
    PutInt(block, SHARED_SECOND, entID);
    PutVector(block, SHARED_DATA, origin);
    if (angles) PutVector(block, SHARED_VECTOR2, angles);
    PutFloat(block, SHARED_DURATION, duration);
    // Without angles the field at SHARED_VECTOR2 keeps old bytes from another callback; this flag
    // tells the module not to use them.
    PutInt(block, SHARED_NOANGLES, angles ? 0 : 1);
    GVM_SKARN_Lerp2Pos();
    // Input and output share the same offsets, so a vector the module leaves alone comes back with
    // the values sent. Reading must follow directly, since the next callback reuses the block.
    GetVector(block, SHARED_DATA, origin);
    if (angles) GetVector(block, SHARED_VECTOR2, angles);
}

void SV_GameScriptLerp2Vector(int exportNum, int taskID, int entID, vec3_t vector,
                              float duration) {
    void (*call)(void);
    // Both exports share one layout and differ only in the routine called. An unknown number
    // returns with the vector untouched.
    switch (exportNum) {
    case GAME_SKARN_LERP2ORIGIN: call = GVM_SKARN_Lerp2Origin; break;
    case GAME_SKARN_LERP2ANGLES: call = GVM_SKARN_Lerp2Angles; break;
    default: return;
    }
    char *block = SV_SharedBlock("SV_GameScriptLerp2Vector");
    if (!block) return;
    PutInt(block, SHARED_FIRST, taskID);
    PutInt(block, SHARED_SECOND, entID);
    PutVector(block, SHARED_DATA, vector);
    // Only one vector is sent, so the duration follows it at offset 20 and not at 32 as in
    // Lerp2Pos.
    PutFloat(block, SHARED_VECTOR2, duration);
    call();
    GetVector(block, SHARED_DATA, vector);
}

int SV_GameScriptGetTag(int entID, const char *tagName, int lookup, vec3_t info) {
    char *block = SV_SharedBlock("SV_GameScriptGetTag");
    if (!block) return 0;
    PutInt(block, SHARED_FIRST, entID);
    // Only the entity number precedes the name, so the text starts at 4 here and not at 8.
    PutText(block, SHARED_SECOND, tagName);
    PutInt(block, SHARED_LOOKUP, lookup);
    // The caller's values go in first, so info must be initialised; if the module writes nothing,
    // they are read back as they were.
    PutVector(block, SHARED_RESULT, info);
    int result = GVM_SKARN_GetTag();
    GetVector(block, SHARED_RESULT, info);
    return result;
}

int SV_GameScriptLerpFloat(int exportNum, int taskID, int entID, float value) {
    int (*call)(void);
    // The two exports take the same three values, and the module's own answer is returned.
    switch (exportNum) {
    case GAME_SKARN_LERP2START: call = GVM_SKARN_Lerp2Start; break;
    case GAME_SKARN_LERP2END: call = GVM_SKARN_Lerp2End; break;
    default: return 0;
    }
    char *block = SV_SharedBlock("SV_GameScriptLerpFloat");
    if (!block) return 0;
    PutInt(block, SHARED_FIRST, taskID);
    PutInt(block, SHARED_SECOND, entID);
    PutFloat(block, SHARED_DATA, value);
    return call();
}

int SV_GameScriptEntityName(int exportNum, int entID, const char *name) {
    int (*call)(void);
    switch (exportNum) {
    case GAME_SKARN_USE: call = GVM_SKARN_Use; break;
    case GAME_SKARN_KILL: call = GVM_SKARN_Kill; break;
    case GAME_SKARN_REMOVE: call = GVM_SKARN_Remove; break;
    default: return 0;
    }
    char *block = SV_SharedBlock("SV_GameScriptEntityName");
    if (!block) return 0;
    PutInt(block, SHARED_FIRST, entID);
    // As in GetTag, the text follows a single number. The block must be complete before the call,
    // because the callback itself carries no arguments.
    PutText(block, SHARED_SECOND, name);
    return call();
}

// The common head of GetFloat, GetVector and GetString.
static char *SV_PutVariableQuery(const char *caller, int entID, int type, const char *name) {
    // The caller's name is passed along so that the warning names the public routine. The result
    // field is left to the caller, since each of the three queries treats it differently.
    char *block = SV_SharedBlock(caller);
    if (!block) return nullptr;
    PutInt(block, SHARED_FIRST, entID);
    PutInt(block, SHARED_SECOND, type);
    PutText(block, SHARED_DATA, name);
    return block;
}

int SV_GameScriptGetFloat(int entID, int type, const char *name, float *value) {
    char *block = SV_PutVariableQuery("SV_GameScriptGetFloat", entID, type, name);
    if (!block) return 0;
    // The field also holds second texts and other results, so without this a module that writes
    // nothing would hand back leftover bytes as a number. When no block exists, *value is not
    // touched at all.
    PutFloat(block, SHARED_RESULT, 0.0f);
    int result = GVM_SKARN_GetFloat();
    *value = GetFloat(block, SHARED_RESULT);
    return result;
}

int SV_GameScriptGetVector(int entID, int type, const char *name, vec3_t value) {
    char *block = SV_PutVariableQuery("SV_GameScriptGetVector", entID, type, name);
    if (!block) return 0;
    // Unlike GetFloat, the field is loaded with the caller's vector, so value must hold valid
    // numbers on entry.
    PutVector(block, SHARED_RESULT, value);
    int result = GVM_SKARN_GetVector();
    GetVector(block, SHARED_RESULT, value);
    return result;
}

int SV_GameScriptGetString(int entID, int type, const char *name, char **value) {
    char *block = SV_PutVariableQuery("SV_GameScriptGetString", entID, type, name);
    if (!block) return 0;
    // The call has to come before the terminator is set, because the module writes over the field.
    // The text is not copied out, so a caller that wants to keep it must copy it.
    int result = GVM_SKARN_GetString();
    // The module wrote the result; whatever it wrote ends inside its field.
    block[SHARED_RESULT + GAME_SHARED_TEXT_MAX - 1] = 0;
    *value = block + SHARED_RESULT;
    return result;
}

int SV_GameScriptText(int exportNum, const char *text) {
    // Rejecting other numbers first leaves just two cases for the branch below.
    if (exportNum != GAME_SKARN_SOUNDINDEX && exportNum != GAME_SKARN_GETSETIDFORSTRING) return 0;
    char *block = SV_SharedBlock("SV_GameScriptText");
    if (!block) return 0;
    // No number precedes the text in this layout, so it starts at offset 0 and overwrites both
    // leading fields of the other layouts.
    PutText(block, SHARED_FIRST, text);
    if (exportNum == GAME_SKARN_SOUNDINDEX) {
        // This export has no return value, so the 0 that follows is not an index and says nothing
        // about success.
        GVM_SKARN_SoundIndex();
        return 0;
    }
    return GVM_SKARN_GetSetIDForString();
}
