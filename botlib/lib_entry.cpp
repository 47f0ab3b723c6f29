// The bot library's front door: GetBotLibAPI exchanges the tables, and the
// library operations set the library up, shut it down, start frames, load
// maps and take entity updates.
#include "botlib/aas_route.h"
#include "botlib/aas_world.h"
#include "botlib/ai_character.h"
#include "botlib/ai_chat.h"
#include "botlib/ai_goals.h"
#include "botlib/ai_movement.h"
#include "botlib/ai_weapons.h"
#include "botlib/ai_weights.h"
#include "botlib/ea_input.h"
#include "botlib/lib_local.h"

#include <cstring>
#include <ctime>

// Keeps the library's shared state and connects it to the game. GetBotLibAPI copies the game's
// import table, zeroes the export table and, when the versions agree, fills it slot by slot and
// returns its address. Export_BotLibSetup then reads the limits, runs the steps and raises the
// set-up flag. The frame, map, entity and shutdown calls pass through BotLibSetup first and return
// an error code while that flag is down. ValidClientNumber and ValidEntityNumber check numbers
// against the limits stored at set-up.
botlib_import_s botimport;
botlib_globals_s botlibglobals;
// Written next to botlibglobals.botlibsetup at the end of set-up and of shutdown; BotLibSetup
// tests the one in the struct, not this one.
int botlibsetup;
// The bot_developer variable cut to a whole number at set-up, so 0.5 counts as 0 and opens no log.
// A later change of the variable shows here after the next set-up.
int botDeveloper;

// Lives as long as the library is loaded, so the pointer given to the game outlasts the call; each
// GetBotLibAPI call rewrites this same table.
static botlib_export_s be_botlib_export;

// clock() counts microseconds of processor time on this platform.
int Sys_MilliSeconds(void) { return (int)(clock() / 1000); }

// Guard for calls that need a finished set-up: 1 when the library is up, else 0 after printing
// str, the name of the refused call. It tests the flag and sets nothing up itself.
int BotLibSetup(const char *str) {
    if (!botlibglobals.botlibsetup) {
        botimport.Print(BOTPRINT_ERROR, "%s: bot library used before being setup\n", str);
        return 0;
    }
    return 1;
}

int ValidClientNumber(int num, const char *str) {
    // With maxclients at 128 the numbers 0 to 127 pass and 128 is refused. Before the first set-up
    // the limit is 0, so no number passes.
    if (num < 0 || num >= botlibglobals.maxclients) {
        botimport.Print(BOTPRINT_ERROR, "%s: invalid client number %d, [0, %d]\n", str, num,
                        botlibglobals.maxclients - 1);
        return 0;
    }
    return 1;
}

int ValidEntityNumber(int num, const char *str) {
    // The limit itself is out of range: with maxentities at 1024, entity 1023 passes and 1024
    // doesn't. The message prints the highest number allowed, hence its minus 1.
    if (num < 0 || num >= botlibglobals.maxentities) {
        botimport.Print(BOTPRINT_ERROR, "%s: invalid entity number %d, [0, %d]\n", str, num,
                        botlibglobals.maxentities - 1);
        return 0;
    }
    return 1;
}

// Set-up calls these by index, first to last, and stops at the first failure. Shutdown takes the
// four AI parts down in the reverse of this order.
int (*botlibSetupSteps[BOTLIB_SETUP_STEPS])(void) = {
    AAS_Setup, EA_Setup, BotSetupWeaponAI, BotSetupGoalAI, BotSetupMoveAI, BotSetupChatAI,
};

// The log goes beside the game's files under the home directory.
static void BotLogPath(char *path, size_t size) {
    const char *homedir = LibVarGetString("homedir");
    const char *gamedir = LibVarGetString("gamedir");
    const char *basegame = LibVarGetString("com_basegame");
    // Without a home directory the log gets a bare file name and lands in the working directory.
    // Otherwise gamedir wins over com_basegame, and "base" is used when both are empty: homedir /h
    // with gamedir mod gives /h/mod/botlib.log.
    if (!homedir[0]) {
        snprintf(path, size, "botlib.log");
    } else if (gamedir[0]) {
        snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '/', gamedir, '/');
    } else if (basegame[0]) {
        snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '/', basegame, '/');
    } else {
        snprintf(path, size, "%s%cbase%cbotlib.log", homedir, '/', '/');
    }
}

static int Export_BotLibSetup(void) {
    const float developer = LibVarGetValue("bot_developer");
    // Clears the flag and the limits of an earlier set-up, so BotLibSetup refuses calls until the
    // steps below have all succeeded.
    memset(&botlibglobals, 0, sizeof(botlibglobals));
    botDeveloper = (int)developer;
    if (botDeveloper) {
        char logfilename[4096];
        BotLogPath(logfilename, sizeof(logfilename));
        Log_Open(logfilename);
    }
    // Both limits are stored before the steps run, so a step that checks a client or entity number
    // finds them in place.
    botlibglobals.maxclients = (int)LibVarValue("maxclients", "128");
    botlibglobals.maxentities = (int)LibVarValue("maxentities", "1024");
    for (int i = 0; i < BOTLIB_SETUP_STEPS; i++) {
        const int errnum = botlibSetupSteps[i]();
        // The step's own error code goes back to the game, and the flag in botlibglobals stays 0.
        if (errnum != BOTLIBERR_NOERROR) return errnum;
    }
    botlibsetup = ktrue;
    botlibglobals.botlibsetup = ktrue;
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibShutdown(void) {
    if (!BotLibSetup("BotLibShutdown")) return BOTLIBERR_LIBRARYNOTSETUP;
    // Chat, movement, goals and weapons go down in the reverse of their set-up order. Weights and
    // characters follow them, then AAS and EA, and the library variables go after all the parts.
    BotShutdownChatAI();
    BotShutdownMoveAI();
    BotShutdownGoalAI();
    BotShutdownWeaponAI();
    BotShutdownWeights();
    BotShutdownCharacters();
    AAS_Shutdown();
    EA_Shutdown();
    LibVarDeAllocAll();
    PC_RemoveAllGlobalDefines();
    Log_Shutdown();
    // The flags drop once the parts are down, so a second shutdown call stops at the guard above
    // instead of running the list again.
    botlibsetup = kfalse;
    botlibglobals.botlibsetup = kfalse;
    PC_CheckOpenSourceHandles();
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibVarSet(char *var_name, char *value) {
    // Makes no set-up check: maxclients, maxentities and the log directories are read during
    // set-up, so the game has to be able to set them earlier.
    LibVarSet(var_name, value);
    return BOTLIBERR_NOERROR;
}

// The game module passes the size; one below 1 leaves its buffer untouched.
static int Export_BotLibVarGet(char *var_name, char *value, int size) {
    if (size < 1) return BOTLIBERR_NOERROR;
    // Copies at most size - 1 characters and keeps the last place for the terminator written next,
    // as strncpy adds none when the text is that long.
    strncpy(value, LibVarGetString(var_name), size - 1);
    value[size - 1] = '\0';
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibStartFrame(float time) {
    if (!BotLibSetup("BotStartFrame")) return BOTLIBERR_LIBRARYNOTSETUP;
    // The result code of AAS becomes the result of the whole call.
    return AAS_StartFrame(time);
}

static int Export_BotLibLoadMap(const char *mapname) {
    if (!BotLibSetup("BotLoadMap")) return BOTLIBERR_LIBRARYNOTSETUP;
    botimport.Print(BOTPRINT_MESSAGE, "------------ Map Loading ------------\n");
    const int errnum = AAS_LoadMap(mapname);
    // On failure the level items and brush model types are left alone and the closing line isn't
    // printed. Both calls below come after the load, so they run with the new map in place.
    if (errnum) return errnum;
    BotInitLevelItems();
    BotSetBrushModelTypes();
    botimport.Print(BOTPRINT_MESSAGE, "-------------------------------------\n");
    return BOTLIBERR_NOERROR;
}

static int Export_BotLibUpdateEntity(int ent, bot_entitystate_s *state) {
    if (!BotLibSetup("BotUpdateEntity")) return BOTLIBERR_LIBRARYNOTSETUP;
    // Tested before the call, so AAS_UpdateEntity gets numbers from 0 to maxentities - 1 from
    // here.
    if (!ValidEntityNumber(ent, "BotUpdateEntity")) return BOTLIBERR_INVALIDENTITYNUMBER;
    return AAS_UpdateEntity(ent, state);
}

// Gives the Test slot something to call; the arguments are ignored.
static int BotExportTest(int, char *, float *, float *) { return 0; }

// Plain assignments, so a function whose signature differs from its slot fails to compile. A slot
// left out here stays null from the memset in GetBotLibAPI.
static void Init_AAS_Export(aas_export_s *aas) {
    aas->AAS_EntityInfo = AAS_EntityInfo;
    aas->AAS_Initialized = AAS_Initialized;
    aas->AAS_PresenceTypeBoundingBox = AAS_PresenceTypeBoundingBox;
    aas->AAS_Time = AAS_Time;
    aas->AAS_PointAreaNum = AAS_PointAreaNum;
    aas->AAS_PointReachabilityAreaIndex = AAS_PointReachabilityAreaIndex;
    aas->AAS_TraceAreas = AAS_TraceAreas;
    aas->AAS_BBoxAreas = AAS_BBoxAreas;
    aas->AAS_AreaInfo = AAS_AreaInfo;
    aas->AAS_PointContents = AAS_PointContents;
    aas->AAS_NextBSPEntity = AAS_NextBSPEntity;
    aas->AAS_ValueForBSPEpairKey = AAS_ValueForBSPEpairKey;
    aas->AAS_VectorForBSPEpairKey = AAS_VectorForBSPEpairKey;
    aas->AAS_FloatForBSPEpairKey = AAS_FloatForBSPEpairKey;
    aas->AAS_IntForBSPEpairKey = AAS_IntForBSPEpairKey;
    aas->AAS_AreaReachability = AAS_AreaReachability;
    aas->AAS_AreaTravelTimeToGoalArea = AAS_AreaTravelTimeToGoalArea;
    aas->AAS_EnableRoutingArea = AAS_EnableRoutingArea;
    aas->AAS_PredictRoute = AAS_PredictRoute;
    aas->AAS_AlternativeRouteGoals = AAS_AlternativeRouteGoals;
    aas->AAS_Swimming = AAS_Swimming;
    aas->AAS_PredictClientMovement = AAS_PredictClientMovement;
}

// These slots point straight at the EA functions, with no BotLibSetup check on the way in.
static void Init_EA_Export(ea_export_s *ea) {
    ea->EA_Command = EA_Command;
    ea->EA_Say = EA_Say;
    ea->EA_SayTeam = EA_SayTeam;
    ea->EA_Action = EA_Action;
    ea->EA_Gesture = EA_Gesture;
    ea->EA_Talk = EA_Talk;
    ea->EA_Attack = EA_Attack;
    ea->EA_Use = EA_Use;
    ea->EA_Respawn = EA_Respawn;
    ea->EA_MoveUp = EA_MoveUp;
    ea->EA_MoveDown = EA_MoveDown;
    ea->EA_MoveForward = EA_MoveForward;
    ea->EA_MoveBack = EA_MoveBack;
    ea->EA_MoveLeft = EA_MoveLeft;
    ea->EA_MoveRight = EA_MoveRight;
    ea->EA_Crouch = EA_Crouch;
    ea->EA_Alt_Attack = EA_Alt_Attack;
    ea->EA_ForcePower = EA_ForcePower;
    ea->EA_SelectWeapon = EA_SelectWeapon;
    ea->EA_Jump = EA_Jump;
    ea->EA_DelayedJump = EA_DelayedJump;
    ea->EA_Move = EA_Move;
    ea->EA_View = EA_View;
    ea->EA_EndRegular = EA_EndRegular;
    ea->EA_GetInput = EA_GetInput;
    ea->EA_ResetInput = EA_ResetInput;
}

// Goes through characters, chat, goals, movement and weapons, with the genetic selection last. A
// new AI function needs a line here as well as its slot in the struct, or the game finds a null
// pointer.
static void Init_AI_Export(ai_export_s *ai) {
    ai->BotLoadCharacter = BotLoadCharacter;
    ai->BotFreeCharacter = BotFreeCharacter;
    ai->Characteristic_Float = Characteristic_Float;
    ai->Characteristic_BFloat = Characteristic_BFloat;
    ai->Characteristic_Integer = Characteristic_Integer;
    ai->Characteristic_BInteger = Characteristic_BInteger;
    ai->Characteristic_String = Characteristic_String;
    ai->BotAllocChatState = BotAllocChatState;
    ai->BotFreeChatState = BotFreeChatState;
    ai->BotQueueConsoleMessage = BotQueueConsoleMessage;
    ai->BotRemoveConsoleMessage = BotRemoveConsoleMessage;
    ai->BotNextConsoleMessage = BotNextConsoleMessage;
    ai->BotNumConsoleMessages = BotNumConsoleMessages;
    ai->BotInitialChat = BotInitialChat;
    ai->BotNumInitialChats = BotNumInitialChats;
    ai->BotReplyChat = BotReplyChat;
    ai->BotChatLength = BotChatLength;
    ai->BotEnterChat = BotEnterChat;
    ai->BotGetChatMessage = BotGetChatMessage;
    ai->StringContains = StringContains;
    ai->BotFindMatch = BotFindMatch;
    ai->BotMatchVariable = BotMatchVariable;
    ai->UnifyWhiteSpaces = UnifyWhiteSpaces;
    ai->BotReplaceSynonyms = BotReplaceSynonyms;
    ai->BotLoadChatFile = BotLoadChatFile;
    ai->BotSetChatGender = BotSetChatGender;
    ai->BotSetChatName = BotSetChatName;
    ai->BotResetGoalState = BotResetGoalState;
    ai->BotResetAvoidGoals = BotResetAvoidGoals;
    ai->BotRemoveFromAvoidGoals = BotRemoveFromAvoidGoals;
    ai->BotPushGoal = BotPushGoal;
    ai->BotPopGoal = BotPopGoal;
    ai->BotEmptyGoalStack = BotEmptyGoalStack;
    ai->BotDumpAvoidGoals = BotDumpAvoidGoals;
    ai->BotDumpGoalStack = BotDumpGoalStack;
    ai->BotGoalName = BotGoalName;
    ai->BotGetTopGoal = BotGetTopGoal;
    ai->BotGetSecondGoal = BotGetSecondGoal;
    ai->BotChooseLTGItem = BotChooseLTGItem;
    ai->BotChooseNBGItem = BotChooseNBGItem;
    ai->BotTouchingGoal = BotTouchingGoal;
    ai->BotItemGoalInVisButNotVisible = BotItemGoalInVisButNotVisible;
    ai->BotGetLevelItemGoal = BotGetLevelItemGoal;
    ai->BotGetNextCampSpotGoal = BotGetNextCampSpotGoal;
    ai->BotGetMapLocationGoal = BotGetMapLocationGoal;
    ai->BotAvoidGoalTime = BotAvoidGoalTime;
    ai->BotSetAvoidGoalTime = BotSetAvoidGoalTime;
    // Also called by Export_BotLibLoadMap after a successful load; this slot lets the game call it
    // by itself.
    ai->BotInitLevelItems = BotInitLevelItems;
    ai->BotUpdateEntityItems = BotUpdateEntityItems;
    ai->BotLoadItemWeights = BotLoadItemWeights;
    ai->BotFreeItemWeights = BotFreeItemWeights;
    ai->BotInterbreedGoalFuzzyLogic = BotInterbreedGoalFuzzyLogic;
    ai->BotSaveGoalFuzzyLogic = BotSaveGoalFuzzyLogic;
    ai->BotMutateGoalFuzzyLogic = BotMutateGoalFuzzyLogic;
    ai->BotAllocGoalState = BotAllocGoalState;
    ai->BotFreeGoalState = BotFreeGoalState;
    ai->BotResetMoveState = BotResetMoveState;
    ai->BotMoveToGoal = BotMoveToGoal;
    ai->BotMoveInDirection = BotMoveInDirection;
    ai->BotResetAvoidReach = BotResetAvoidReach;
    ai->BotResetLastAvoidReach = BotResetLastAvoidReach;
    ai->BotReachabilityArea = BotReachabilityArea;
    ai->BotMovementViewTarget = BotMovementViewTarget;
    ai->BotPredictVisiblePosition = BotPredictVisiblePosition;
    ai->BotAllocMoveState = BotAllocMoveState;
    ai->BotFreeMoveState = BotFreeMoveState;
    ai->BotInitMoveState = BotInitMoveState;
    ai->BotAddAvoidSpot = BotAddAvoidSpot;
    ai->BotChooseBestFightWeapon = BotChooseBestFightWeapon;
    ai->BotGetWeaponInfo = BotGetWeaponInfo;
    ai->BotLoadWeaponWeights = BotLoadWeaponWeights;
    ai->BotAllocWeaponState = BotAllocWeaponState;
    ai->BotFreeWeaponState = BotFreeWeaponState;
    ai->BotResetWeaponState = BotResetWeaponState;
    ai->GeneticParentsAndChildSelection = GeneticParentsAndChildSelection;
}

botlib_export_s *GetBotLibAPI(int apiVersion, botlib_import_s *import) {
    // Comes first because the mismatch message below goes through Print. The struct is copied, so
    // the game's own table needn't outlive this call, but import must not be null.
    botimport = *import;
    // Done before the version check, so after a mismatch the slots of an earlier call are empty
    // too.
    memset(&be_botlib_export, 0, sizeof(be_botlib_export));
    // The versions must be equal, not just new enough: both sides rely on the same struct layout,
    // and with another one the game would call the wrong slots.
    if (apiVersion != BOTLIB_API_VERSION) {
        botimport.Print(BOTPRINT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n",
                        BOTLIB_API_VERSION, apiVersion);
        return nullptr;
    }
    Init_AAS_Export(&be_botlib_export.aas);
    Init_EA_Export(&be_botlib_export.ea);
    Init_AI_Export(&be_botlib_export.ai);
    be_botlib_export.BotLibSetup = Export_BotLibSetup;
    be_botlib_export.BotLibShutdown = Export_BotLibShutdown;
    be_botlib_export.BotLibVarSet = Export_BotLibVarSet;
    be_botlib_export.BotLibVarGet = Export_BotLibVarGet;
    // The PC_ slots are the precompiler's own functions, while the BotLib ones go through the
    // static Export_ functions above.
    be_botlib_export.PC_AddGlobalDefine = PC_AddGlobalDefine;
    be_botlib_export.PC_LoadSourceHandle = PC_LoadSourceHandle;
    be_botlib_export.PC_FreeSourceHandle = PC_FreeSourceHandle;
    be_botlib_export.PC_ReadTokenHandle = PC_ReadTokenHandle;
    be_botlib_export.PC_SourceFileAndLine = PC_SourceFileAndLine;
    be_botlib_export.PC_LoadGlobalDefines = PC_LoadGlobalDefines;
    be_botlib_export.PC_RemoveAllGlobalDefines = PC_RemoveAllGlobalDefines;
    be_botlib_export.BotLibStartFrame = Export_BotLibStartFrame;
    be_botlib_export.BotLibLoadMap = Export_BotLibLoadMap;
    be_botlib_export.BotLibUpdateEntity = Export_BotLibUpdateEntity;
    be_botlib_export.Test = BotExportTest;
    return &be_botlib_export;
}
