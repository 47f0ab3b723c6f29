// The server's own start-up over a running common runtime and filesystem:
// the cvars SV_Init and the server frame read, the hunk, SV_Init, and no
// public masters (a level start or a frame would otherwise look them up).
// Shared by the server tests' fixture and the packet-path fuzz target; once
// per process.
#pragma once

#include "common/common.h"
#include "server/server.h"

namespace corvane_test {

inline void StartServerCore() {
    comCvars.dedicated = Cvar_Get("dedicated", "2", CVAR_INIT);
    comCvars.sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
    comCvars.timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
    comCvars.speeds = Cvar_Get("com_speeds", "0", 0);
    comCvars.optvehtrace = Cvar_Get("com_optvehtrace", "0", 0);
    comCvars.cl_paused = Cvar_Get("cl_paused", "0", CVAR_ROM);
    comCvars.sv_paused = Cvar_Get("sv_paused", "0", CVAR_ROM);
    Com_InitHunkMemory();
    SV_Init();
    Cvar_Set("sv_master1", "");
    Cvar_Set("sv_master2", "");
}

}  // namespace corvane_test
