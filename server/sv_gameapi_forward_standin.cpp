// Stand-ins for the forwarding slots of the import table, the legacy
// system-call dispatcher and the debug polygons, until the forwarding layer
// and the bot glue are built. Every forwarding slot answers 0.
#include "server/sv_game.h"

static intptr_t SV_ForwardStandin(void) { return 0; }

void SV_FillForwardingImports(gameimport_s *imports) {
    const gameForwardSlot_t standin = (gameForwardSlot_t)SV_ForwardStandin;
    for (auto &slot : imports->forwardScripting) slot = standin;
    for (auto &slot : imports->forwardNavigation) slot = standin;
    for (auto &slot : imports->forwardBots) slot = standin;
    for (auto &slot : imports->forwardAAS) slot = standin;
    for (auto &slot : imports->forwardEA) slot = standin;
    for (auto &slot : imports->forwardPC) slot = standin;
    for (auto &slot : imports->forwardSkeletal) slot = standin;
}

intptr_t SV_GameSystemCalls(intptr_t *) { return 0; }

int BotImport_DebugPolygonCreate(int, int, vec3_t *) { return 0; }
void BotImport_DebugPolygonDelete(int) {}
