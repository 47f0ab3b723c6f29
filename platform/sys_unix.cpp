// Unix platform layer. (Minimal working form; completed by the platform step.)
#include "platform/sys_public.h"
#include "common/common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

int Sys_Milliseconds(bool baseTime) {
    static long sys_timeBase;
    static int initialTime;
    struct timeval tp;
    gettimeofday(&tp, nullptr);
    if (!sys_timeBase) {
        sys_timeBase = tp.tv_sec;
        initialTime = tp.tv_usec / 1000;
    }
    int t = (int)((tp.tv_sec - sys_timeBase) * 1000 + tp.tv_usec / 1000);
    return baseTime ? t - initialTime : t;
}
int Sys_Milliseconds2(void) { return Sys_Milliseconds(false); }
void Sys_Sleep(int msec) {
    if (msec > 0) usleep(msec * 1000);
}
kboolean Sys_RandomBytes(byte *string, int len) {
    FILE *fp = fopen("/dev/urandom", "rb");
    if (!fp) return kfalse;
    setvbuf(fp, nullptr, _IONBF, 0);
    size_t n = fread(string, 1, len, fp);
    fclose(fp);
    return n == (size_t)len;
}
kboolean Sys_Mkdir(const char *path) {
    return mkdir(path, 0750) == 0 || access(path, F_OK) == 0;
}
const char *Sys_DefaultHomePath(void) {
    static char path[MAX_OSPATH];
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    const char *sub = (com_homepath && com_homepath->string[0]) ? com_homepath->string : "corvane";
    if (xdg && *xdg) Com_sprintf(path, sizeof(path), "%s/%s", xdg, sub);
    else if (home && *home) Com_sprintf(path, sizeof(path), "%s/.local/share/%s", home, sub);
    else return "";
    return path;
}
char *Sys_ConsoleInput(void) { return CON_Input(); }
