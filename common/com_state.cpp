// The process-wide state every layer reads: the common cvars (created by the
// spine's start-up), the frame clock and counters, and the calendar and
// random helpers.
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstdlib>
#include <ctime>

int com_frameTime;
int com_frameNumber;
int com_fullyInitialized;
int time_game, time_frontend, time_backend;
int c_traces, c_brush_traces, c_patch_traces, c_pointcontents;

cvar_s *com_developer;
cvar_s *com_dedicated;
cvar_s *com_homepath;
cvar_s *com_logfile;
cvar_s *com_timescale;
cvar_s *com_fixedtime;
cvar_s *com_showtrace;
cvar_s *com_speeds;
cvar_s *com_timedemo;
cvar_s *com_cameraMode;
cvar_s *com_optvehtrace;
cvar_s *cl_paused;
cvar_s *sv_paused;
cvar_s *com_sv_running;
cvar_s *com_cl_running;
cvar_s *com_buildScript;
cvar_s *com_ansiColor;
cvar_s *com_affinity;
cvar_s *com_busyWait;
cvar_s *com_bootlogo;
cvar_s *com_version;

int Com_RealTime(ktime_t *qtime) {
    time_t t = time(nullptr);
    if (!qtime) return (int)t;
    struct tm *tms = localtime(&t);
    if (tms) {
        qtime->tm_sec = tms->tm_sec;
        qtime->tm_min = tms->tm_min;
        qtime->tm_hour = tms->tm_hour;
        qtime->tm_mday = tms->tm_mday;
        qtime->tm_mon = tms->tm_mon;
        qtime->tm_year = tms->tm_year;
        qtime->tm_wday = tms->tm_wday;
        qtime->tm_yday = tms->tm_yday;
        qtime->tm_isdst = tms->tm_isdst;
    }
    return (int)t;
}

void Com_RandomBytes(byte *string, int len) {
    if (Sys_RandomBytes(string, len)) return;
    Com_Printf("Com_RandomBytes: using weak randomization\n");
    for (int i = 0; i < len; i++) string[i] = (byte)(rand() % 256);
}
