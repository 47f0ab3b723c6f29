// Stand-ins for what later parts of the bot library will build (see
// botlib_standin.h): each returns 0 or does nothing.
#include "botlib/botlib_standin.h"

#include "botlib/aas_reach_local.h"
#include "botlib/lib_local.h"

