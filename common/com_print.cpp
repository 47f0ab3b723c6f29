// Printing, output redirection, the console log and errors.
//
// Com_Error throws its code as an int to the handlers of Com_Init and
// Com_Frame only while `dedicated` does not exist (early start-up); from then
// on every error ends the process with status 3, so no exception ever
// crosses a game module's frames.
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>


fileHandle_t com_logfileHandle;  // the console log, 0 while closed
comFileServices_s com_fileServices;

static comServerShutdown_t com_serverShutdown;
static comShutdown_t com_commonShutdown;

void Com_SetServerShutdown(comServerShutdown_t shutdown) { com_serverShutdown = shutdown; }
void Com_SetCommonShutdown(comShutdown_t shutdown) { com_commonShutdown = shutdown; }

void Com_ShutdownServer(const char *finalMessage) {
    if (com_serverShutdown) com_serverShutdown(finalMessage);
}

static kboolean Com_FilesystemUp(void) {
    return com_fileServices.Initialized && com_fileServices.Initialized() ? ktrue : kfalse;
}

static char *rd_buffer;
static int rd_buffersize;
static void (*rd_flush)(char *buffer);

void Com_BeginRedirect(char *buffer, int buffersize, void (*flush)(char *)) {
    if (!buffer || !buffersize || !flush) return;
    rd_buffer = buffer;
    rd_buffersize = buffersize;
    rd_flush = flush;
    *rd_buffer = 0;
}

void Com_EndRedirect(void) {
    if (rd_flush) rd_flush(rd_buffer);
    rd_buffer = nullptr;
    rd_buffersize = 0;
    rd_flush = nullptr;
}

// Appends a message to the redirect buffer, flushing first when it would not
// fit. A message longer than the whole buffer is passed on in buffer-sized
// pieces rather than dropped, so the operator sees every line.
static void Com_RedirectPrint(const char *msg) {
    size_t len = strlen(msg);
    size_t room = (size_t)rd_buffersize - 1;
    if (len + strlen(rd_buffer) > room) {
        rd_flush(rd_buffer);
        *rd_buffer = 0;
    }
    while (len > room) {
        memcpy(rd_buffer, msg, room);
        rd_buffer[room] = 0;
        rd_flush(rd_buffer);
        *rd_buffer = 0;
        msg += room;
        len -= room;
    }
    K_strcat(rd_buffer, rd_buffersize, msg);
}

static void Com_LogPrint(const char *msg) {
    static bool opening_kconsole;  // an open attempt is under way; its own prints must not reopen
    // A "set logfile" on the command line creates the cvar long before
    // start-up takes its pointer; logging starts with the filesystem either way.
    cvar_s *logfileVar = comCvars.logfile ? comCvars.logfile : Cvar_FindVar("logfile");
    if (!logfileVar || !logfileVar->integer) return;
    if (!com_logfileHandle && Com_FilesystemUp() && !opening_kconsole) {
        opening_kconsole = true;
        time_t aclock;
        time(&aclock);
        struct tm *newtime = localtime(&aclock);
        com_logfileHandle = com_fileServices.FOpenFileWrite("kconsole.log", ktrue);
        if (com_logfileHandle) {
            Com_Printf("logfile opened on %s\n", newtime ? asctime(newtime) : "?\n");
            if (logfileVar->integer > 1) com_fileServices.ForceFlush(com_logfileHandle);
        } else {
            Com_Printf("Opening kconsole.log failed!\n");
            Cvar_Set("logfile", "0");
        }
    }
    opening_kconsole = false;
    if (com_logfileHandle && Com_FilesystemUp())
        com_fileServices.Write(msg, (int)strlen(msg), com_logfileHandle);
}

// The length of the well-formed UTF-8 sequence at p (2 to 4 bytes, no
// overlong form, no surrogate, nothing above U+10FFFF) and its code point;
// 0 when p does not start one.
static int Com_Utf8Sequence(const unsigned char *p, uint32_t *codepoint) {
    int length;
    uint32_t c, least;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2, c = p[0] & 0x1F, least = 0x80;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3, c = p[0] & 0x0F, least = 0x800;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4, c = p[0] & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the terminating zero
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *codepoint = c;
    return length;
}

// An escape sequence, tab or carriage return a peer put into its name or a
// command would otherwise act on the operator's terminal. Our own texts hold
// no control character but the line feed and the chat marker 0x19 of chat
// lines, which terminals ignore and which is kept. The 8-bit controls
// (0x80-0x9F, among them the one-byte CSI 0x9B) act on terminals too, as
// bytes of their own or UTF-8 encoded (U+0080-U+009F): each of their bytes
// becomes '?'. Well-formed UTF-8 of any other character, and the Latin-1
// letters 0xA0-0xFF, pass unchanged.
static void Com_MaskControlCharacters(char *text) {
    for (unsigned char *p = (unsigned char *)text; *p;) {
        if (*p < 0x80) {
            if ((*p < 0x20 && *p != '\n' && *p != CHAT_MARKER) || *p == 0x7F) *p = '?';
            p++;
            continue;
        }
        uint32_t codepoint;
        const int length = Com_Utf8Sequence(p, &codepoint);
        if (length == 0) {
            if (*p <= 0x9F) *p = '?';
            p++;
        } else {
            if (codepoint <= 0x9F) memset(p, '?', (size_t)length);
            p += length;
        }
    }
}

static void Com_PrintText(char *msg) {
    Com_MaskControlCharacters(msg);
    if (rd_buffer) {
        Com_RedirectPrint(msg);
        return;
    }
    Sys_Print(msg);
    Com_LogPrint(msg);
}

void Com_Printf(const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Com_PrintText(msg);
}

kboolean Com_PeerPrintAllowed(int now, int *suppressed) {
    static int windowStart, printed, dropped;
    static bool started;
    *suppressed = 0;
    if (!started || now - windowStart >= 1000 || now - windowStart < 0) {
        started = true;
        windowStart = now;
        printed = 0;
    }
    if (printed >= PEER_PRINTS_PER_SECOND) {
        dropped++;
        return kfalse;
    }
    printed++;
    *suppressed = dropped;
    dropped = 0;
    return ktrue;
}

void Com_PeerPrintf(const char *fmt, ...) {
    int suppressed;
    if (!Com_PeerPrintAllowed(Sys_Milliseconds(), &suppressed)) return;
    if (suppressed) Com_Printf("... %i more messages from peers suppressed\n", suppressed);
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Com_PrintText(msg);
}

void Com_DPrintf(const char *fmt, ...) {
    cvar_s *developer = comCvars.developer ? comCvars.developer : Cvar_FindVar("developer");
    if (!developer || !developer->integer) return;
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    Com_Printf("%s", msg);
}

void Com_OPrintf(const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    printf("%s", msg);
}

const char *Com_ErrorCodeName(int code) {
    switch (code) {
    case ERROR_DROP: return "DROPPED";
    case ERROR_SERVERDISCONNECT:
    case ERROR_DISCONNECT: return "DISCONNECTED";
    default: return "UNKNOWN";
    }
}

static int lastErrorTime;
static int errorCount;

kboolean Com_ErrorQuickRepeat(int now) {
    kboolean fatal = kfalse;
    if (now - lastErrorTime < 100) {
        if (++errorCount > 3) fatal = ktrue;
    } else {
        errorCount = 0;
    }
    lastErrorTime = now;
    return fatal;
}

void Com_ResetErrorRepeats(void) { errorCount = 0; }

void Com_Error(int code, const char *fmt, ...) {
    if (comState.errorEntered) Sys_Error("recursive error after: %s", comState.errorMessage);
    comState.errorEntered = 1;

    cvar_s *buildScript = Cvar_FindVar("com_buildScript");
    if (buildScript && buildScript->integer) code = ERROR_FATAL;
    cvar_s *dedicated = Cvar_FindVar("dedicated");
    if (dedicated && dedicated->integer) code = ERROR_FATAL;

    // A burst of errors, each within 100 ms of the last: the fifth is fatal.
    if (Com_ErrorQuickRepeat(Sys_Milliseconds(false))) code = ERROR_FATAL;

    va_list ap;
    va_start(ap, fmt);
    vsnprintf(comState.errorMessage, sizeof(comState.errorMessage), fmt, ap);
    va_end(ap);

    if (code != ERROR_DISCONNECT) {
        Cvar_Get("com_errorMessage", "", CVAR_ROM);
        Cvar_Set("com_errorMessage", comState.errorMessage);
    }

    if (code == ERROR_DROP || code == ERROR_SERVERDISCONNECT || code == ERROR_DISCONNECT) throw code;

    CL_Shutdown();
    Com_ShutdownServer(va("Server fatal crashed: %s\n", comState.errorMessage));
    if (com_commonShutdown) com_commonShutdown();
    Sys_Error("%s", comState.errorMessage);
}

void Com_CatchError(int code) {
    if (code == ERROR_SERVERDISCONNECT || code == ERROR_DISCONNECT) {
        Com_ShutdownServer("Server disconnected");
    } else if (code == ERROR_DROP) {
        Com_Printf("********************\nERROR: %s\n********************\n", comState.errorMessage);
        Com_ShutdownServer(va("Server crashed: %s\n", comState.errorMessage));
    } else {
        return;  // the error state stays set, so the next error ends the process
    }
    CL_Disconnect(ktrue);
    CL_FlushMemory();
    if (com_fileServices.PureServerSetLoadedPaks) com_fileServices.PureServerSetLoadedPaks("", "");
    comState.errorEntered = 0;
}

void Com_ShutdownLogFile(void) {
    if (!com_logfileHandle) return;
    com_fileServices.FCloseFile(com_logfileHandle);
    com_logfileHandle = 0;
    if (comCvars.logfile) comCvars.logfile->integer = 0;
}
