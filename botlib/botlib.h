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
#include "server/g_public.h"

#define BOTLIB_API_VERSION 2

// Levels of the import print.
enum {
    BOTPRINT_MESSAGE = 1,
    BOTPRINT_WARNING = 2,
    BOTPRINT_ERROR = 3,
    BOTPRINT_FATAL = 4,
    BOTPRINT_EXIT = 5,
};

// The surface part of a bot trace.
struct bsp_surface_s {
    char name[MAX_KPATH];
    int32_t flags;
    int32_t value;  // the trace's surface flags
};

// The trace record of the import's Trace and EntityTrace slots.
struct bsp_trace_s {
    int32_t allsolid;
    int32_t startsolid;
    float fraction;
    vec3_t endpos;
    cplane_s plane;
    float exp_dist;   // always 0
    int32_t sidenum;  // always 0
    bsp_surface_s surface;
    int32_t contents;  // always 0
    int32_t ent;       // entity number hit
};

// Filled by the server (22 slots).
struct botlib_import_s {
    void (*Print)(int type, const char *fmt, ...) K_PRINTF(2, 3);                           // 0
    int (*Trace)(bsp_trace_s *trace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end,
                 int passent, int contentmask);                                           // 1
    int (*EntityTrace)(bsp_trace_s *trace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end,
                       int entnum, int contentmask);                                      // 2
    int (*PointContents)(vec3_t point);                                                   // 3
    int (*inPVS)(vec3_t p1, vec3_t p2);                                                   // 4
    char *(*BSPEntityData)(void);                                                         // 5
    void (*BSPModelMinsMaxsOrigin)(int modelnum, vec3_t angles, vec3_t mins, vec3_t maxs,
                                   vec3_t origin);                                        // 6
    void (*BotClientCommand)(int client, char *command);                                  // 7
    void *(*GetMemory)(int size);                                                         // 8
    void (*FreeMemory)(void *ptr);                                                        // 9
    int (*AvailableMemory)(void);                                                         // 10
    void *(*HunkAlloc)(int size);                                                         // 11
    int (*FS_FOpenFile)(const char *qpath, fileHandle_t *file, fsMode_t mode);            // 12
    int (*FS_Read)(void *buffer, int len, fileHandle_t f);                                // 13
    int (*FS_Write)(const void *buffer, int len, fileHandle_t f);                         // 14
    int (*FS_FCloseFile)(fileHandle_t f);                                                 // 15
    int (*FS_Seek)(fileHandle_t f, long offset, int origin);                              // 16
    int (*DebugLineCreate)(void);                                                         // 17
    void (*DebugLineDelete)(int line);                                                    // 18
    void (*DebugLineShow)(int line, vec3_t start, vec3_t end, int color);                 // 19
    int (*DebugPolygonCreate)(int color, int numPoints, vec3_t *points);                  // 20
    void (*DebugPolygonDelete)(int id);                                                   // 21
};
static_assert(sizeof(botlib_import_s) == 22 * sizeof(void *), "botlib_import_s has 22 slots");

// Export slots 0-21: area awareness.
struct aas_export_s {
    void (*AAS_EntityInfo)(int entnum, aas_entityinfo_s *info);                                 // 0
    int (*AAS_Initialized)(void);                                                               // 1
    void (*AAS_PresenceTypeBoundingBox)(int presencetype, float *mins, float *maxs);            // 2
    float (*AAS_Time)(void);                                                                    // 3
    int (*AAS_PointAreaNum)(float *point);                                                      // 4
    int (*AAS_PointReachabilityAreaIndex)(float *point);                                        // 5
    int (*AAS_TraceAreas)(float *start, float *end, int *areas, vec3_t *points, int maxareas);  // 6
    int (*AAS_BBoxAreas)(float *absmins, float *absmaxs, int *areas, int maxareas);             // 7
    int (*AAS_AreaInfo)(int areanum, aas_areainfo_s *info);                                     // 8
    int (*AAS_PointContents)(float *point);                                                     // 9
    int (*AAS_NextBSPEntity)(int ent);                                                         // 10
    int (*AAS_ValueForBSPEpairKey)(int ent, char *key, char *value, int size);                 // 11
    int (*AAS_VectorForBSPEpairKey)(int ent, char *key, float *v);                             // 12
    int (*AAS_FloatForBSPEpairKey)(int ent, char *key, float *value);                          // 13
    int (*AAS_IntForBSPEpairKey)(int ent, char *key, int *value);                              // 14
    int (*AAS_AreaReachability)(int areanum);                                                  // 15
    int (*AAS_AreaTravelTimeToGoalArea)(int areanum, float *origin, int goalareanum,
                                        int travelflags);                                      // 16
    int (*AAS_EnableRoutingArea)(int areanum, int enable);                                     // 17
    int (*AAS_PredictRoute)(aas_predictroute_s *route, int areanum, float *origin,
                            int goalareanum, int travelflags, int maxareas, int maxtime,
                            int stopevent, int stopcontents, int stoptfl, int stopareanum);    // 18
    int (*AAS_AlternativeRouteGoals)(float *start, int startareanum, float *goal,
                                     int goalareanum, int travelflags,
                                     aas_altroutegoal_s *altroutegoals, int maxaltroutegoals,
                                     int type);                                                // 19
    int (*AAS_Swimming)(float *origin);                                                        // 20
    int (*AAS_PredictClientMovement)(aas_clientmove_s *move, int entnum, float *origin,
                                     int presencetype, int onground, float *velocity,
                                     float *cmdmove, int cmdframes, int maxframes,
                                     float frametime, int stopevent, int stopareanum,
                                     int visualize);                                           // 21
};
static_assert(sizeof(aas_export_s) == 22 * sizeof(void *), "aas_export_s slots are numbered");

// Export slots 22-47: elementary actions.
struct ea_export_s {
    void (*EA_Command)(int client, char *command);                                             // 22
    void (*EA_Say)(int client, char *str);                                                     // 23
    void (*EA_SayTeam)(int client, char *str);                                                 // 24
    void (*EA_Action)(int client, int action);                                                 // 25
    void (*EA_Gesture)(int client);                                                            // 26
    void (*EA_Talk)(int client);                                                               // 27
    void (*EA_Attack)(int client);                                                             // 28
    void (*EA_Use)(int client);                                                                // 29
    void (*EA_Respawn)(int client);                                                            // 30
    void (*EA_MoveUp)(int client);                                                             // 31
    void (*EA_MoveDown)(int client);                                                           // 32
    void (*EA_MoveForward)(int client);                                                        // 33
    void (*EA_MoveBack)(int client);                                                           // 34
    void (*EA_MoveLeft)(int client);                                                           // 35
    void (*EA_MoveRight)(int client);                                                          // 36
    void (*EA_Crouch)(int client);                                                             // 37
    void (*EA_Alt_Attack)(int client);                                                         // 38
    void (*EA_ForcePower)(int client);                                                         // 39
    void (*EA_SelectWeapon)(int client, int weapon);                                           // 40
    void (*EA_Jump)(int client);                                                               // 41
    void (*EA_DelayedJump)(int client);                                                        // 42
    void (*EA_Move)(int client, float *dir, float speed);                                      // 43
    void (*EA_View)(int client, float *viewangles);                                            // 44
    void (*EA_EndRegular)(int client, float thinktime);                                        // 45
    void (*EA_GetInput)(int client, float thinktime, bot_input_s *input);                      // 46
    void (*EA_ResetInput)(int client);                                                         // 47
};
static_assert(sizeof(ea_export_s) == 26 * sizeof(void *), "ea_export_s slots are numbered");

// Export slots 48-122: bot AI.
struct ai_export_s {
    int (*BotLoadCharacter)(char *charfile, float skill);                                      // 48
    void (*BotFreeCharacter)(int character);                                                   // 49
    float (*Characteristic_Float)(int character, int index);                                   // 50
    float (*Characteristic_BFloat)(int character, int index, float min, float max);            // 51
    int (*Characteristic_Integer)(int character, int index);                                   // 52
    int (*Characteristic_BInteger)(int character, int index, int min, int max);                // 53
    void (*Characteristic_String)(int character, int index, char *buf, int size);              // 54
    int (*BotAllocChatState)(void);                                                            // 55
    void (*BotFreeChatState)(int handle);                                                      // 56
    void (*BotQueueConsoleMessage)(int chatstate, int type, char *message);                    // 57
    void (*BotRemoveConsoleMessage)(int chatstate, int handle);                                // 58
    int (*BotNextConsoleMessage)(int chatstate, bot_consolemessage_s *cm);                     // 59
    int (*BotNumConsoleMessages)(int chatstate);                                               // 60
    void (*BotInitialChat)(int chatstate, char *type, int mcontext, char *var0, char *var1,
                           char *var2, char *var3, char *var4, char *var5, char *var6,
                           char *var7);                                                        // 61
    int (*BotNumInitialChats)(int chatstate, char *type);                                      // 62
    int (*BotReplyChat)(int chatstate, char *message, int mcontext, int vcontext, char *var0,
                        char *var1, char *var2, char *var3, char *var4, char *var5, char *var6,
                        char *var7);                                                           // 63
    int (*BotChatLength)(int chatstate);                                                       // 64
    void (*BotEnterChat)(int chatstate, int client, int sendto);                               // 65
    void (*BotGetChatMessage)(int chatstate, char *buf, int size);                             // 66
    int (*StringContains)(char *str1, char *str2, int casesensitive);                          // 67
    int (*BotFindMatch)(char *str, bot_match_s *match, unsigned long context);                 // 68
    void (*BotMatchVariable)(bot_match_s *match, int variable, char *buf, int size);           // 69
    void (*UnifyWhiteSpaces)(char *string);                                                    // 70
    void (*BotReplaceSynonyms)(char *string, unsigned long context);                           // 71
    int (*BotLoadChatFile)(int chatstate, char *chatfile, char *chatname);                     // 72
    void (*BotSetChatGender)(int chatstate, int gender);                                       // 73
    void (*BotSetChatName)(int chatstate, char *name, int client);                             // 74
    void (*BotResetGoalState)(int goalstate);                                                  // 75
    void (*BotResetAvoidGoals)(int goalstate);                                                 // 76
    void (*BotRemoveFromAvoidGoals)(int goalstate, int number);                                // 77
    void (*BotPushGoal)(int goalstate, bot_goal_s *goal);                                      // 78
    void (*BotPopGoal)(int goalstate);                                                         // 79
    void (*BotEmptyGoalStack)(int goalstate);                                                  // 80
    void (*BotDumpAvoidGoals)(int goalstate);                                                  // 81
    void (*BotDumpGoalStack)(int goalstate);                                                   // 82
    void (*BotGoalName)(int number, char *name, int size);                                     // 83
    int (*BotGetTopGoal)(int goalstate, bot_goal_s *goal);                                     // 84
    int (*BotGetSecondGoal)(int goalstate, bot_goal_s *goal);                                  // 85
    int (*BotChooseLTGItem)(int goalstate, float *origin, int *inventory, int travelflags);    // 86
    int (*BotChooseNBGItem)(int goalstate, float *origin, int *inventory, int travelflags,
                            bot_goal_s *ltg, float maxtime);                                   // 87
    int (*BotTouchingGoal)(float *origin, bot_goal_s *goal);                                   // 88
    int (*BotItemGoalInVisButNotVisible)(int viewer, float *eye, float *viewangles,
                                         bot_goal_s *goal);                                    // 89
    int (*BotGetLevelItemGoal)(int index, char *classname, bot_goal_s *goal);                  // 90
    int (*BotGetNextCampSpotGoal)(int num, bot_goal_s *goal);                                  // 91
    int (*BotGetMapLocationGoal)(char *name, bot_goal_s *goal);                                // 92
    float (*BotAvoidGoalTime)(int goalstate, int number);                                      // 93
    void (*BotSetAvoidGoalTime)(int goalstate, int number, float avoidtime);                   // 94
    void (*BotInitLevelItems)(void);                                                           // 95
    void (*BotUpdateEntityItems)(void);                                                        // 96
    int (*BotLoadItemWeights)(int goalstate, char *filename);                                  // 97
    void (*BotFreeItemWeights)(int goalstate);                                                 // 98
    void (*BotInterbreedGoalFuzzyLogic)(int parent1, int parent2, int child);                  // 99
    void (*BotSaveGoalFuzzyLogic)(int goalstate, char *filename);                             // 100
    void (*BotMutateGoalFuzzyLogic)(int goalstate, float range);                              // 101
    int (*BotAllocGoalState)(int client);                                                     // 102
    void (*BotFreeGoalState)(int handle);                                                     // 103
    void (*BotResetMoveState)(int movestate);                                                 // 104
    void (*BotMoveToGoal)(bot_moveresult_s *result, int movestate, bot_goal_s *goal,
                          int travelflags);                                                   // 105
    int (*BotMoveInDirection)(int movestate, float *dir, float speed, int type);              // 106
    void (*BotResetAvoidReach)(int movestate);                                                // 107
    void (*BotResetLastAvoidReach)(int movestate);                                            // 108
    int (*BotReachabilityArea)(float *origin, int testground);                                // 109
    int (*BotMovementViewTarget)(int movestate, bot_goal_s *goal, int travelflags,
                                 float lookahead, float *target);                             // 110
    int (*BotPredictVisiblePosition)(float *origin, int areanum, bot_goal_s *goal,
                                     int travelflags, float *target);                         // 111
    int (*BotAllocMoveState)(void);                                                           // 112
    void (*BotFreeMoveState)(int handle);                                                     // 113
    void (*BotInitMoveState)(int handle, bot_initmove_s *initmove);                           // 114
    void (*BotAddAvoidSpot)(int movestate, float *origin, float radius, int type);            // 115
    int (*BotChooseBestFightWeapon)(int weaponstate, int *inventory);                         // 116
    void (*BotGetWeaponInfo)(int weaponstate, int weapon, weaponinfo_s *weaponinfo);          // 117
    int (*BotLoadWeaponWeights)(int weaponstate, char *filename);                             // 118
    int (*BotAllocWeaponState)(void);                                                         // 119
    void (*BotFreeWeaponState)(int weaponstate);                                              // 120
    void (*BotResetWeaponState)(int weaponstate);                                             // 121
    int (*GeneticParentsAndChildSelection)(int numranks, float *ranks, int *parent1,
                                           int *parent2, int *child);                         // 122
};
static_assert(sizeof(ai_export_s) == 75 * sizeof(void *), "ai_export_s slots are numbered");

// The whole export table (138 slots).
struct botlib_export_s {
    aas_export_s aas;  // 0-21
    ea_export_s ea;    // 22-47
    ai_export_s ai;    // 48-122
    int (*BotLibSetup)(void);                                                                 // 123
    int (*BotLibShutdown)(void);                                                              // 124
    int (*BotLibVarSet)(char *var_name, char *value);                                         // 125
    int (*BotLibVarGet)(char *var_name, char *value, int size);                               // 126
    int (*PC_AddGlobalDefine)(char *string);                                                  // 127
    int (*PC_LoadSourceHandle)(const char *filename);                                         // 128
    int (*PC_FreeSourceHandle)(int handle);                                                   // 129
    int (*PC_ReadTokenHandle)(int handle, pc_token_s *pc_token);                              // 130
    int (*PC_SourceFileAndLine)(int handle, char *filename, int *line);                       // 131
    int (*PC_LoadGlobalDefines)(const char *filename);                                        // 132
    void (*PC_RemoveAllGlobalDefines)(void);                                                  // 133
    int (*BotLibStartFrame)(float time);                                                      // 134
    int (*BotLibLoadMap)(const char *mapname);                                                // 135
    int (*BotLibUpdateEntity)(int ent, bot_entitystate_s *state);                             // 136
    int (*Test)(int parm0, char *parm1, float *parm2, float *parm3);                          // 137
};
static_assert(sizeof(botlib_export_s) == 138 * sizeof(void *), "botlib_export_s has 138 slots");
static_assert(offsetof(botlib_export_s, BotLibSetup) == 123 * sizeof(void *) &&
                  offsetof(botlib_export_s, Test) == 137 * sizeof(void *),
              "export slots are numbered");

// Copies the import table and returns the export table for BOTLIB_API_VERSION;
// any other version prints "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n"
// at error level and returns NULL.
botlib_export_s *GetBotLibAPI(int apiVersion, botlib_import_s *import);
