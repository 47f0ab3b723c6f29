// The server's side of entity scripting: the services table scripting
// reaches the server through.
#include "scripting/skarn.h"

#include "server/server.h"
#include "server/sv_game.h"

void SV_InitSkarnServices(void) {
    skarn_services.GentityNum = SV_GentityNum;
}
