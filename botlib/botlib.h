// The bot library's two tables: the import table `botlib_import_s` that the
// server fills once at start-up, and the export table `botlib_export_s` that
// GetBotLibAPI returns (four groups: area awareness, elementary actions, AI,
// then library control and the precompiler).
//
// Threading: one thread. The library keeps its own copy of the import table;
// the export table is one static record that lives for the process.
// Choices:
// - GetBotLibAPI fills all 138 slots.
// - Export slots 132 and 133 (global defines) are filled but the server
//   hands them to nobody.
// - BotLibVarGet with a size below 1 writes nothing.
// - "saveroutingcache" is acted on only while the area world is initialised;
//   until then the request stays pending.
// - A log stream whose close fails is forgotten all the same (the stream is
//   gone either way).
// - An entity array that cannot be allocated leaves maxentities 0 in the
//   area world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/k_shared.h"
#include "filesystem/files.h"
#include "records/game_records.h"

// Declares the two tables of function pointers through which the server and the bot library call
// each other. Each table is written once as a list of rows, and a row macro passed in as X turns
// the list first into struct members and then into compile-time checks of their positions. Calls
// from the library go through botlib_import_s, and calls into it go through the botlib_export_s
// obtained from GetBotLibAPI. Row order sets the binary layout, so a row's place, its slot number
// and the size checks have to change together.
#define BOTLIB_API_VERSION 2

// Levels of the import print.
enum {
    // The levels are plain int constants because the Print slot takes its level as an int.
    // Numbering starts at 1, so a zeroed level matches none of them. The values are written out so
    // that inserting a level cannot silently renumber those after it.
    BOTPRINT_MESSAGE = 1,
    BOTPRINT_WARNING = 2,
    BOTPRINT_ERROR = 3,
    BOTPRINT_FATAL = 4,
    BOTPRINT_EXIT = 5,
};

// The surface part of a bot trace.
struct bsp_surface_s {
    // The name is stored inside the record, not pointed to, so copying a trace copies the text too
    // and leaves no pointer to keep alive. The space is MAX_KPATH bytes including the terminator,
    // which makes a longer name something the writer has to cut.
    char name[MAX_KPATH];
    int32_t flags;
    int32_t value;  // the trace's surface flags
};

// The trace record of the import's Trace and EntityTrace slots.
struct bsp_trace_s {
    // The caller owns this record: Trace and EntityTrace take a pointer to it as their first
    // argument and return an int separately. Both sides of the import table read the same bytes,
    // so field order and widths are part of the interface, which is why the integers are fixed at
    // 32 bits.
    int32_t allsolid;
    int32_t startsolid;
    float fraction;
    vec3_t endpos;
    cplane_s plane;
    // The field carries no information, but it still takes up space. Dropping it would move
    // sidenum, surface, contents and ent to lower offsets and change the layout for whoever
    // exchanges this record.
    float exp_dist;   // always 0
    int32_t sidenum;  // always 0
    bsp_surface_s surface;
    // Since this stays 0, masking it with a content mask gives 0 whatever was hit. Code that needs
    // the contents at a position has the separate PointContents slot, which takes the point
    // itself.
    int32_t contents;  // always 0
    int32_t ent;       // entity number hit
};

// Filled by the server (22 slots): slot, return type, name, parameters, and the server's routine that fills it.
#define BOTLIB_IMPORT_SLOTS(X) \
    X(0, void, Print, (int type, const char *fmt, ...) K_PRINTF(2, 3), BotImport_Print) \
    X(1, int, Trace, (bsp_trace_s *trace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int passent, int contentmask), BotImport_Trace) \
    X(2, int, EntityTrace, (bsp_trace_s *trace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int entnum, int contentmask), BotImport_EntityTrace) \
    X(3, int, PointContents, (vec3_t point), BotImport_PointContents) \
    X(4, int, inPVS, (vec3_t p1, vec3_t p2), BotImport_inPVS) \
    X(5, char *, BSPEntityData, (void), BotImport_BSPEntityData) \
    X(6, void, BSPModelMinsMaxsOrigin, (int modelnum, vec3_t angles, vec3_t mins, vec3_t maxs, vec3_t origin), BotImport_BSPModelMinsMaxsOrigin) \
    X(7, void, BotClientCommand, (int client, char *command), BotClientCommand) \
    X(8, void *, GetMemory, (int size), BotImport_GetMemory) \
    X(9, void, FreeMemory, (void *ptr), BotImport_FreeMemory) \
    X(10, int, AvailableMemory, (void), bot_Z_AvailableMemory) \
    X(11, void *, HunkAlloc, (int size), BotImport_HunkAlloc) \
    X(12, int, FS_FOpenFile, (const char *qpath, fileHandle_t *file, fsMode_t mode), FS_FOpenFileByMode) \
    X(13, int, FS_Read, (void *buffer, int len, fileHandle_t f), FS_Read) \
    X(14, int, FS_Write, (const void *buffer, int len, fileHandle_t f), FS_Write) \
    X(15, int, FS_FCloseFile, (fileHandle_t f), FS_FCloseFile) \
    X(16, int, FS_Seek, (fileHandle_t f, long offset, int origin), FS_Seek) \
    X(17, int, DebugLineCreate, (void), BotImport_DebugLineCreate) \
    X(18, void, DebugLineDelete, (int line), BotImport_DebugLineDelete) \
    X(19, void, DebugLineShow, (int line, vec3_t start, vec3_t end, int color), BotImport_DebugLineShow) \
    X(20, int, DebugPolygonCreate, (int color, int numPoints, vec3_t *points), BotImport_DebugPolygonCreate) \
    X(21, void, DebugPolygonDelete, (int id), BotImport_DebugPolygonDelete)

// Turns one import row into a function pointer member. For example, the FS_FCloseFile row becomes
// int (*FS_FCloseFile) (fileHandle_t f). The parameter list travels as a single macro argument
// because its commas sit inside parentheses, and the K_PRINTF suffix on the Print row rides along
// in that same argument and so ends up after the parameter list. The slot and target arguments are
// dropped here.
#define BOTLIB_IMPORT_FIELD(slot, ret, name, params, target) ret (*name) params;
// Holds nothing but function pointers, all of one size, so the members pack without padding and a
// slot number works as an index into the table. A data member of another size would break that
// arithmetic and the checks below.
struct botlib_import_s {
    // Members are declared in row order, not by the slot number written in the row. Moving a row
    // therefore moves the member, and the number only serves to catch the move.
    BOTLIB_IMPORT_SLOTS(BOTLIB_IMPORT_FIELD)
};
// Checks one member's byte offset against its slot number. With 8-byte pointers BotClientCommand,
// slot 7, has to sit at byte 56. The slot is turned into text and joined to the message, so a
// failed build names the slot. The check covers position only: two names swapped while the numbers
// stay in place would still pass.
#define BOTLIB_IMPORT_PIN(slot, ret, name, params, target) \
    static_assert(offsetof(botlib_import_s, name) == (slot) * sizeof(void *), "bot import slot " #slot);
// Expands to one check per row, and has to follow the struct because offsetof needs a complete
// type. A row appended with the next number, 22, would satisfy its own check, so it is the size
// check after this that catches a grown table.
BOTLIB_IMPORT_SLOTS(BOTLIB_IMPORT_PIN)
static_assert(sizeof(botlib_import_s) == 22 * sizeof(void *), "botlib_import_s has 22 slots");

// The export table's lists: the group's member path, slot, return type, name,
// parameters, and the library's routine that fills it.
#define BOTLIB_EXPORT_FIELD(group, slot, ret, name, params, target) ret (*name) params;

// Export slots 0-21: area awareness.
#define BOTLIB_AAS_SLOTS(X) \
    X(aas., 0, void, AAS_EntityInfo, (int entnum, aas_entityinfo_s *info), AAS_EntityInfo) \
    X(aas., 1, int, AAS_Initialized, (void), AAS_Initialized) \
    X(aas., 2, void, AAS_PresenceTypeBoundingBox, (int presencetype, float *mins, float *maxs), AAS_PresenceTypeBoundingBox) \
    X(aas., 3, float, AAS_Time, (void), AAS_Time) \
    X(aas., 4, int, AAS_PointAreaNum, (float *point), AAS_PointAreaNum) \
    X(aas., 5, int, AAS_PointReachabilityAreaIndex, (float *point), AAS_PointReachabilityAreaIndex) \
    X(aas., 6, int, AAS_TraceAreas, (float *start, float *end, int *areas, vec3_t *points, int maxareas), AAS_TraceAreas) \
    X(aas., 7, int, AAS_BBoxAreas, (float *absmins, float *absmaxs, int *areas, int maxareas), AAS_BBoxAreas) \
    X(aas., 8, int, AAS_AreaInfo, (int areanum, aas_areainfo_s *info), AAS_AreaInfo) \
    X(aas., 9, int, AAS_PointContents, (float *point), AAS_PointContents) \
    X(aas., 10, int, AAS_NextBSPEntity, (int ent), AAS_NextBSPEntity) \
    X(aas., 11, int, AAS_ValueForBSPEpairKey, (int ent, char *key, char *value, int size), AAS_ValueForBSPEpairKey) \
    X(aas., 12, int, AAS_VectorForBSPEpairKey, (int ent, char *key, float *v), AAS_VectorForBSPEpairKey) \
    X(aas., 13, int, AAS_FloatForBSPEpairKey, (int ent, char *key, float *value), AAS_FloatForBSPEpairKey) \
    X(aas., 14, int, AAS_IntForBSPEpairKey, (int ent, char *key, int *value), AAS_IntForBSPEpairKey) \
    X(aas., 15, int, AAS_AreaReachability, (int areanum), AAS_AreaReachability) \
    X(aas., 16, int, AAS_AreaTravelTimeToGoalArea, (int areanum, float *origin, int goalareanum, int travelflags), AAS_AreaTravelTimeToGoalArea) \
    X(aas., 17, int, AAS_EnableRoutingArea, (int areanum, int enable), AAS_EnableRoutingArea) \
    X(aas., 18, int, AAS_PredictRoute, (aas_predictroute_s *route, int areanum, float *origin, int goalareanum, int travelflags, int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum), AAS_PredictRoute) \
    X(aas., 19, int, AAS_AlternativeRouteGoals, (float *start, int startareanum, float *goal, int goalareanum, int travelflags, aas_altroutegoal_s *altroutegoals, int maxaltroutegoals, int type), AAS_AlternativeRouteGoals) \
    X(aas., 20, int, AAS_Swimming, (float *origin), AAS_Swimming) \
    X(aas., 21, int, AAS_PredictClientMovement, (aas_clientmove_s *move, int entnum, float *origin, int presencetype, int onground, float *velocity, float *cmdmove, int cmdframes, int maxframes, float frametime, int stopevent, int stopareanum, int visualize), AAS_PredictClientMovement)

// First group of the export table, so its slot numbers are also the positions inside this struct:
// AAS_Swimming is slot 20 both here and in the whole table. The later groups do not have this
// property, because their rows keep whole-table numbers.
struct aas_export_s {
    // The row macro drops the group, slot and target arguments and keeps the return type, name and
    // parameters. The AAS_Time row, for example, becomes float (*AAS_Time) (void).
    BOTLIB_AAS_SLOTS(BOTLIB_EXPORT_FIELD)
};
// Slots 0 to 21 make 22 pointers, or 176 bytes with 8-byte pointers. The count has to be exact
// because the next group starts right after this one: one extra row here would push each later
// slot up by one.
static_assert(sizeof(aas_export_s) == 22 * sizeof(void *), "aas_export_s slots are numbered");

// Export slots 22-47: elementary actions.
#define BOTLIB_EA_SLOTS(X) \
    X(ea., 22, void, EA_Command, (int client, char *command), EA_Command) \
    X(ea., 23, void, EA_Say, (int client, char *str), EA_Say) \
    X(ea., 24, void, EA_SayTeam, (int client, char *str), EA_SayTeam) \
    X(ea., 25, void, EA_Action, (int client, int action), EA_Action) \
    X(ea., 26, void, EA_Gesture, (int client), EA_Gesture) \
    X(ea., 27, void, EA_Talk, (int client), EA_Talk) \
    X(ea., 28, void, EA_Attack, (int client), EA_Attack) \
    X(ea., 29, void, EA_Use, (int client), EA_Use) \
    X(ea., 30, void, EA_Respawn, (int client), EA_Respawn) \
    X(ea., 31, void, EA_MoveUp, (int client), EA_MoveUp) \
    X(ea., 32, void, EA_MoveDown, (int client), EA_MoveDown) \
    X(ea., 33, void, EA_MoveForward, (int client), EA_MoveForward) \
    X(ea., 34, void, EA_MoveBack, (int client), EA_MoveBack) \
    X(ea., 35, void, EA_MoveLeft, (int client), EA_MoveLeft) \
    X(ea., 36, void, EA_MoveRight, (int client), EA_MoveRight) \
    X(ea., 37, void, EA_Crouch, (int client), EA_Crouch) \
    X(ea., 38, void, EA_Alt_Attack, (int client), EA_Alt_Attack) \
    X(ea., 39, void, EA_ForcePower, (int client), EA_ForcePower) \
    X(ea., 40, void, EA_SelectWeapon, (int client, int weapon), EA_SelectWeapon) \
    X(ea., 41, void, EA_Jump, (int client), EA_Jump) \
    X(ea., 42, void, EA_DelayedJump, (int client), EA_DelayedJump) \
    X(ea., 43, void, EA_Move, (int client, float *dir, float speed), EA_Move) \
    X(ea., 44, void, EA_View, (int client, float *viewangles), EA_View) \
    X(ea., 45, void, EA_EndRegular, (int client, float thinktime), EA_EndRegular) \
    X(ea., 46, void, EA_GetInput, (int client, float thinktime, bot_input_s *input), EA_GetInput) \
    X(ea., 47, void, EA_ResetInput, (int client), EA_ResetInput)

// The rows carry whole-table slot numbers, so the position inside this struct is the slot minus
// 22. EA_GetInput, slot 46, is at index 24, and EA_ResetInput, slot 47, is the last one at index
// 25.
struct ea_export_s {
    // Many rows here share the signature void (int client), for example EA_Attack and EA_Use.
    // Filling one with the routine of another would compile without complaint, so the name and
    // target in a row have to be matched by eye.
    BOTLIB_EA_SLOTS(BOTLIB_EXPORT_FIELD)
};
// The count is last slot minus first plus one: 47 - 22 + 1 = 26. Appending an action means taking
// slot 48, raising this to 27, and renumbering the AI and library rows, since they all move up by
// one.
static_assert(sizeof(ea_export_s) == 26 * sizeof(void *), "ea_export_s slots are numbered");

// Export slots 48-122: bot AI.
#define BOTLIB_AI_SLOTS(X) \
    X(ai., 48, int, BotLoadCharacter, (char *charfile, float skill), BotLoadCharacter) \
    X(ai., 49, void, BotFreeCharacter, (int character), BotFreeCharacter) \
    X(ai., 50, float, Characteristic_Float, (int character, int index), Characteristic_Float) \
    X(ai., 51, float, Characteristic_BFloat, (int character, int index, float min, float max), Characteristic_BFloat) \
    X(ai., 52, int, Characteristic_Integer, (int character, int index), Characteristic_Integer) \
    X(ai., 53, int, Characteristic_BInteger, (int character, int index, int min, int max), Characteristic_BInteger) \
    X(ai., 54, void, Characteristic_String, (int character, int index, char *buf, int size), Characteristic_String) \
    X(ai., 55, int, BotAllocChatState, (void), BotAllocChatState) \
    X(ai., 56, void, BotFreeChatState, (int handle), BotFreeChatState) \
    X(ai., 57, void, BotQueueConsoleMessage, (int chatstate, int type, char *message), BotQueueConsoleMessage) \
    X(ai., 58, void, BotRemoveConsoleMessage, (int chatstate, int handle), BotRemoveConsoleMessage) \
    X(ai., 59, int, BotNextConsoleMessage, (int chatstate, bot_consolemessage_s *cm), BotNextConsoleMessage) \
    X(ai., 60, int, BotNumConsoleMessages, (int chatstate), BotNumConsoleMessages) \
    X(ai., 61, void, BotInitialChat, (int chatstate, char *type, int mcontext, char *var0, char *var1, char *var2, char *var3, char *var4, char *var5, char *var6, char *var7), BotInitialChat) \
    X(ai., 62, int, BotNumInitialChats, (int chatstate, char *type), BotNumInitialChats) \
    X(ai., 63, int, BotReplyChat, (int chatstate, char *message, int mcontext, int vcontext, char *var0, char *var1, char *var2, char *var3, char *var4, char *var5, char *var6, char *var7), BotReplyChat) \
    X(ai., 64, int, BotChatLength, (int chatstate), BotChatLength) \
    X(ai., 65, void, BotEnterChat, (int chatstate, int client, int sendto), BotEnterChat) \
    X(ai., 66, void, BotGetChatMessage, (int chatstate, char *buf, int size), BotGetChatMessage) \
    X(ai., 67, int, StringContains, (char *str1, char *str2, int casesensitive), StringContains) \
    X(ai., 68, int, BotFindMatch, (char *str, bot_match_s *match, unsigned long context), BotFindMatch) \
    X(ai., 69, void, BotMatchVariable, (bot_match_s *match, int variable, char *buf, int size), BotMatchVariable) \
    X(ai., 70, void, UnifyWhiteSpaces, (char *string), UnifyWhiteSpaces) \
    X(ai., 71, void, BotReplaceSynonyms, (char *string, unsigned long context), BotReplaceSynonyms) \
    X(ai., 72, int, BotLoadChatFile, (int chatstate, char *chatfile, char *chatname), BotLoadChatFile) \
    X(ai., 73, void, BotSetChatGender, (int chatstate, int gender), BotSetChatGender) \
    X(ai., 74, void, BotSetChatName, (int chatstate, char *name, int client), BotSetChatName) \
    X(ai., 75, void, BotResetGoalState, (int goalstate), BotResetGoalState) \
    X(ai., 76, void, BotResetAvoidGoals, (int goalstate), BotResetAvoidGoals) \
    X(ai., 77, void, BotRemoveFromAvoidGoals, (int goalstate, int number), BotRemoveFromAvoidGoals) \
    X(ai., 78, void, BotPushGoal, (int goalstate, bot_goal_s *goal), BotPushGoal) \
    X(ai., 79, void, BotPopGoal, (int goalstate), BotPopGoal) \
    X(ai., 80, void, BotEmptyGoalStack, (int goalstate), BotEmptyGoalStack) \
    X(ai., 81, void, BotDumpAvoidGoals, (int goalstate), BotDumpAvoidGoals) \
    X(ai., 82, void, BotDumpGoalStack, (int goalstate), BotDumpGoalStack) \
    X(ai., 83, void, BotGoalName, (int number, char *name, int size), BotGoalName) \
    X(ai., 84, int, BotGetTopGoal, (int goalstate, bot_goal_s *goal), BotGetTopGoal) \
    X(ai., 85, int, BotGetSecondGoal, (int goalstate, bot_goal_s *goal), BotGetSecondGoal) \
    X(ai., 86, int, BotChooseLTGItem, (int goalstate, float *origin, int *inventory, int travelflags), BotChooseLTGItem) \
    X(ai., 87, int, BotChooseNBGItem, (int goalstate, float *origin, int *inventory, int travelflags, bot_goal_s *ltg, float maxtime), BotChooseNBGItem) \
    X(ai., 88, int, BotTouchingGoal, (float *origin, bot_goal_s *goal), BotTouchingGoal) \
    X(ai., 89, int, BotItemGoalInVisButNotVisible, (int viewer, float *eye, float *viewangles, bot_goal_s *goal), BotItemGoalInVisButNotVisible) \
    X(ai., 90, int, BotGetLevelItemGoal, (int index, char *classname, bot_goal_s *goal), BotGetLevelItemGoal) \
    X(ai., 91, int, BotGetNextCampSpotGoal, (int num, bot_goal_s *goal), BotGetNextCampSpotGoal) \
    X(ai., 92, int, BotGetMapLocationGoal, (char *name, bot_goal_s *goal), BotGetMapLocationGoal) \
    X(ai., 93, float, BotAvoidGoalTime, (int goalstate, int number), BotAvoidGoalTime) \
    X(ai., 94, void, BotSetAvoidGoalTime, (int goalstate, int number, float avoidtime), BotSetAvoidGoalTime) \
    X(ai., 95, void, BotInitLevelItems, (void), BotInitLevelItems) \
    X(ai., 96, void, BotUpdateEntityItems, (void), BotUpdateEntityItems) \
    X(ai., 97, int, BotLoadItemWeights, (int goalstate, char *filename), BotLoadItemWeights) \
    X(ai., 98, void, BotFreeItemWeights, (int goalstate), BotFreeItemWeights) \
    X(ai., 99, void, BotInterbreedGoalFuzzyLogic, (int parent1, int parent2, int child), BotInterbreedGoalFuzzyLogic) \
    X(ai., 100, void, BotSaveGoalFuzzyLogic, (int goalstate, char *filename), BotSaveGoalFuzzyLogic) \
    X(ai., 101, void, BotMutateGoalFuzzyLogic, (int goalstate, float range), BotMutateGoalFuzzyLogic) \
    X(ai., 102, int, BotAllocGoalState, (int client), BotAllocGoalState) \
    X(ai., 103, void, BotFreeGoalState, (int handle), BotFreeGoalState) \
    X(ai., 104, void, BotResetMoveState, (int movestate), BotResetMoveState) \
    X(ai., 105, void, BotMoveToGoal, (bot_moveresult_s *result, int movestate, bot_goal_s *goal, int travelflags), BotMoveToGoal) \
    X(ai., 106, int, BotMoveInDirection, (int movestate, float *dir, float speed, int type), BotMoveInDirection) \
    X(ai., 107, void, BotResetAvoidReach, (int movestate), BotResetAvoidReach) \
    X(ai., 108, void, BotResetLastAvoidReach, (int movestate), BotResetLastAvoidReach) \
    X(ai., 109, int, BotReachabilityArea, (float *origin, int testground), BotReachabilityArea) \
    X(ai., 110, int, BotMovementViewTarget, (int movestate, bot_goal_s *goal, int travelflags, float lookahead, float *target), BotMovementViewTarget) \
    X(ai., 111, int, BotPredictVisiblePosition, (float *origin, int areanum, bot_goal_s *goal, int travelflags, float *target), BotPredictVisiblePosition) \
    X(ai., 112, int, BotAllocMoveState, (void), BotAllocMoveState) \
    X(ai., 113, void, BotFreeMoveState, (int handle), BotFreeMoveState) \
    X(ai., 114, void, BotInitMoveState, (int handle, bot_initmove_s *initmove), BotInitMoveState) \
    X(ai., 115, void, BotAddAvoidSpot, (int movestate, float *origin, float radius, int type), BotAddAvoidSpot) \
    X(ai., 116, int, BotChooseBestFightWeapon, (int weaponstate, int *inventory), BotChooseBestFightWeapon) \
    X(ai., 117, void, BotGetWeaponInfo, (int weaponstate, int weapon, weaponinfo_s *weaponinfo), BotGetWeaponInfo) \
    X(ai., 118, int, BotLoadWeaponWeights, (int weaponstate, char *filename), BotLoadWeaponWeights) \
    X(ai., 119, int, BotAllocWeaponState, (void), BotAllocWeaponState) \
    X(ai., 120, void, BotFreeWeaponState, (int weaponstate), BotFreeWeaponState) \
    X(ai., 121, void, BotResetWeaponState, (int weaponstate), BotResetWeaponState) \
    X(ai., 122, int, GeneticParentsAndChildSelection, (int numranks, float *ranks, int *parent1, int *parent2, int *child), GeneticParentsAndChildSelection)

// Characters and the chat, goal, move and weapon states are all named by plain int handles in
// these signatures. The compiler therefore cannot tell a goalstate from a movestate, and passing
// the wrong kind is not reported at build time. The position inside this struct is the slot minus
// 48.
struct ai_export_s {
    // Functions that return more than an int do so through pointers the caller supplies.
    // BotMoveToGoal, for example, returns void and takes a bot_moveresult_s pointer as its first
    // argument. Where text is returned, as in BotGoalName or Characteristic_String, the buffer
    // comes with its size.
    BOTLIB_AI_SLOTS(BOTLIB_EXPORT_FIELD)
};
// Slots 48 to 122 give 122 - 48 + 1 = 75 pointers. This check looks at the group alone, so a wrong
// row count is reported here as well as through the shifted offsets of the library slots that
// follow.
static_assert(sizeof(ai_export_s) == 75 * sizeof(void *), "ai_export_s slots are numbered");

// Export slots 123-137: library control and the precompiler.
#define BOTLIB_LIBRARY_SLOTS(X) \
    X(, 123, int, BotLibSetup, (void), Export_BotLibSetup) \
    X(, 124, int, BotLibShutdown, (void), Export_BotLibShutdown) \
    X(, 125, int, BotLibVarSet, (char *var_name, char *value), Export_BotLibVarSet) \
    X(, 126, int, BotLibVarGet, (char *var_name, char *value, int size), Export_BotLibVarGet) \
    X(, 127, int, PC_AddGlobalDefine, (char *string), PC_AddGlobalDefine) \
    X(, 128, int, PC_LoadSourceHandle, (const char *filename), PC_LoadSourceHandle) \
    X(, 129, int, PC_FreeSourceHandle, (int handle), PC_FreeSourceHandle) \
    X(, 130, int, PC_ReadTokenHandle, (int handle, pc_token_s *pc_token), PC_ReadTokenHandle) \
    X(, 131, int, PC_SourceFileAndLine, (int handle, char *filename, int *line), PC_SourceFileAndLine) \
    X(, 132, int, PC_LoadGlobalDefines, (const char *filename), PC_LoadGlobalDefines) \
    X(, 133, void, PC_RemoveAllGlobalDefines, (void), PC_RemoveAllGlobalDefines) \
    X(, 134, int, BotLibStartFrame, (float time), Export_BotLibStartFrame) \
    X(, 135, int, BotLibLoadMap, (const char *mapname), Export_BotLibLoadMap) \
    X(, 136, int, BotLibUpdateEntity, (int ent, bot_entitystate_s *state), Export_BotLibUpdateEntity) \
    X(, 137, int, Test, (int parm0, char *parm1, float *parm2, float *parm3), BotExportTest)

// Every export slot, in slot order.
#define BOTLIB_EXPORT_SLOTS(X) BOTLIB_AAS_SLOTS(X) BOTLIB_EA_SLOTS(X) BOTLIB_AI_SLOTS(X) BOTLIB_LIBRARY_SLOTS(X)

// The whole export table (138 slots).
struct botlib_export_s {
    // The three groups are embedded by value, not by pointer, so the table is one flat run of
    // function pointers. Their order matters as much as the rows inside them: with 8-byte pointers
    // ea starts at byte 176 and ai at byte 384.
    aas_export_s aas;  // 0-21
    ea_export_s ea;    // 22-47
    ai_export_s ai;    // 48-122
    // These 15 rows become direct members of the table, not a fourth nested struct, which is why
    // their group argument is empty. A caller writes BotLibStartFrame straight after the table
    // pointer, but has to go through aas to reach AAS_Time. They start at slot 123, or byte 984
    // with 8-byte pointers.
    BOTLIB_LIBRARY_SLOTS(BOTLIB_EXPORT_FIELD)
};
// Here the group argument is used: it is pasted in front of the name to form the member path. The
// row for EA_Jump checks ea.EA_Jump against slot 41, while a library row with an empty group
// checks the bare name. That is why the group is written with its trailing dot. The target
// argument is ignored here too, so these checks say nothing about which routine fills a slot.
#define BOTLIB_EXPORT_PIN(group, slot, ret, name, params, target)                                  \
    static_assert(offsetof(botlib_export_s, group name) == (slot) * sizeof(void *), \
                  "bot export slot " #slot);
// Runs the check over all four lists at once, measuring from the start of the whole table. This
// ties the groups to each other, which the group size checks alone do not: swapping ea and ai in
// the struct would leave both sizes right but fail here. The total that follows is 22 + 26 + 75 +
// 15 = 138.
BOTLIB_EXPORT_SLOTS(BOTLIB_EXPORT_PIN)
static_assert(sizeof(botlib_export_s) == 138 * sizeof(void *), "botlib_export_s has 138 slots");

// Copies the import table and returns the export table for BOTLIB_API_VERSION;
// any other version prints "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n"
// at error level and returns NULL.
botlib_export_s *GetBotLibAPI(int apiVersion, botlib_import_s *import);
