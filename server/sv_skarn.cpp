// The server's side of entity scripting and motion files: the services
// table through which they reach the server.
#include "scripting/skarn.h"

#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"

static int SV_SkarnTime(void) { return svs.time; }

static void SV_SkarnCommandToAll(const char *text) { SV_SendServerCommand(nullptr, "%s", text); }

void SV_InitSkarnServices(void) {
    skarnServices_s services = {};
#define SV_SKARN_FILL(slot, ret, name, params, target) services.name = target;
    SKARN_SERVICE_SLOTS(SV_SKARN_FILL)
#undef SV_SKARN_FILL
    SKARN_SetServices(&services);
}
