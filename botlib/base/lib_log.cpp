// The library's log: one plain file opened at set-up while "log" is set,
// written through standard streams with a native path.
#include "botlib/base/lib_local.h"

#include <cstdarg>

struct logfile_s {
    char filename[1024];
    FILE *fp;
    int numwrites;  // time-stamped lines written
};

static logfile_s logfile;

void Log_Open(const char *filename) {
    if (!LibVarValue("log", "0")) return;
    if (!filename || !*filename) {
        BotImport().Print(BOTPRINT_MESSAGE, "openlog <filename>\n");
        return;
    }
    if (logfile.fp) {
        BotImport().Print(BOTPRINT_ERROR, "log file %s is already opened\n", logfile.filename);
        return;
    }
    logfile.fp = fopen(filename, "wb");
    if (!logfile.fp) {
        BotImport().Print(BOTPRINT_ERROR, "can't open the log file %s\n", filename);
        return;
    }
    K_strncpyz(logfile.filename, filename, sizeof(logfile.filename));
    BotImport().Print(BOTPRINT_MESSAGE, "Opened log %s\n", logfile.filename);
}

// fclose releases the stream even when it reports a failure, so the handle
// is cleared either way: keeping it would write to and close a released
// stream at the next write or shutdown.
void Log_Close(void) {
    if (!logfile.fp) return;
    const int failed = fclose(logfile.fp);
    logfile.fp = nullptr;
    if (failed) {
        BotImport().Print(BOTPRINT_ERROR, "can't close log file %s\n", logfile.filename);
        return;
    }
    BotImport().Print(BOTPRINT_MESSAGE, "Closed log %s\n", logfile.filename);
}

void Log_Shutdown(void) { Log_Close(); }

void Log_Write(const char *fmt, ...) {
    if (!logfile.fp) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(logfile.fp, fmt, ap);
    va_end(ap);
    fflush(logfile.fp);
}

void Log_WriteTimeStamped(const char *fmt, ...) {
    if (!logfile.fp) return;
    const float t = BotLibGlobals().time;
    fprintf(logfile.fp, "%d   %02d:%02d:%02d:%02d   ", logfile.numwrites, (int)(t / 3600), (int)(t / 60),
            (int)t, (int)(t * 100) - (int)t * 100);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(logfile.fp, fmt, ap);
    va_end(ap);
    fprintf(logfile.fp, "\r\n");
    logfile.numwrites++;
    fflush(logfile.fp);
}

FILE *Log_FilePointer(void) { return logfile.fp; }

void Log_Flush(void) {
    if (logfile.fp) fflush(logfile.fp);
}
