// The server's side of entity scripting and motion files: the services
// table through which they reach the server.
#include "scripting/skarn.h"

#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"

static int SV_SkarnTime(void) { return svs.time; }

static void SV_SkarnCommandToAll(const char *text) { SV_SendServerCommand(nullptr, "%s", text); }

void SV_InitSkarnServices(void) {
    skarn_services.GentityNum = SV_GentityNum;
    skarn_services.Time = SV_SkarnTime;
    skarn_services.SendCommandToAll = SV_SkarnCommandToAll;
    skarn_services.GameScriptTexts = SV_GameScriptTexts;
    skarn_services.GameScriptLerp2Pos = SV_GameScriptLerp2Pos;
    skarn_services.GameScriptLerp2Vector = SV_GameScriptLerp2Vector;
    skarn_services.GameScriptGetTag = SV_GameScriptGetTag;
    skarn_services.GameScriptLerpFloat = SV_GameScriptLerpFloat;
    skarn_services.GameScriptEntityName = SV_GameScriptEntityName;
    skarn_services.GameScriptGetFloat = SV_GameScriptGetFloat;
    skarn_services.GameScriptGetVector = SV_GameScriptGetVector;
    skarn_services.GameScriptGetString = SV_GameScriptGetString;
    skarn_services.GameScriptText = SV_GameScriptText;
    skarn_services.NotetrackCallback = GVM_WELK_NotetrackCallback;
}
