// The process-wide state every layer reads: the common cvars (created by the
// spine's start-up), the frame clock and counters, and the calendar and
// random helpers.
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstdlib>
#include <ctime>

comCvars_s comCvars;
comState_s comState;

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
