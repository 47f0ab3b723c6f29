// The terminal console: a raw, non-echoing terminal with a "]" prompt, an
// edit line with backspace, Tab completion and a 32-line history, redrawn
// around everything the process prints. When standard input is no usable
// terminal, whole lines are read as they come, without editing.
//
// The prompt and the echo go to standard output, printed text to standard
// error. The cursor is always at the end of the edit line (left and right
// arrows do nothing).
#include "platform/sys_public.h"
#include "common/common.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#define TTY_HISTORY 32
#define TTY_PROMPT "]"

static field_s TTY_con;
static struct termios TTY_tc;  // settings found at start, restored at shutdown
static unsigned char TTY_erase;
static unsigned char TTY_eof;
static bool TTY_haveSettings;  // TTY_tc holds the settings found at the first start

static int ttycon_on;           // the raw terminal console is active
static int ttycon_hide;         // hiding nesting; the prompt shows only at 0
static int ttycon_show_overdue; // prints without a final line feed since hiding

static int stdin_active = 1;    // piped input is read (cleared at its end, or for a socket)

static field_s ttyEditLines[TTY_HISTORY];  // newest at 0
static int hist_count;
static int hist_current = -1;  // -1 = not browsing

// ---- output helpers ----

static void CON_WriteOut(const void *data, size_t length) { Sys_WriteFully(STDOUT_FILENO, data, length); }

static void CON_Back(void) { CON_WriteOut("\b \b", 3); }

static void CON_Show(void) {
    if (!ttycon_on) return;
    if (ttycon_hide > 0) ttycon_hide--;
    if (ttycon_hide == 0) {
        CON_WriteOut(TTY_PROMPT, 1);
        if (TTY_con.cursor > 0) CON_WriteOut(TTY_con.buffer, (size_t)TTY_con.cursor);
    }
}

void CON_Hide(void) {
    if (!ttycon_on) return;
    if (ttycon_hide == 0) {
        for (int i = 0; i < TTY_con.cursor + 1; i++) CON_Back();
    }
    ttycon_hide++;
}

static void CON_ClearLine(void) { memset(&TTY_con, 0, sizeof(TTY_con)); }

static void CON_FlushIn(void) { tcflush(STDIN_FILENO, TCIFLUSH); }

// ---- history ----

static void Hist_Add(field_s *field) {
    if (!field->buffer[0]) return;
    for (int i = TTY_HISTORY - 1; i > 0; i--) ttyEditLines[i] = ttyEditLines[i - 1];
    ttyEditLines[0] = *field;
    if (hist_count < TTY_HISTORY) hist_count++;
    hist_current = -1;
}

static field_s *Hist_Prev(void) {
    if (hist_current + 1 >= hist_count) return nullptr;
    hist_current++;
    return &ttyEditLines[hist_current];
}

// Null past the newest entry: the caller clears the line.
static field_s *Hist_Next(void) {
    if (hist_current >= 0) hist_current--;
    if (hist_current < 0) return nullptr;
    return &ttyEditLines[hist_current];
}

static void CON_ShowField(const field_s *field) {
    CON_Hide();
    if (field) TTY_con = *field;
    else CON_ClearLine();
    TTY_con.cursor = (int)strlen(TTY_con.buffer);
    CON_Show();
}

// ---- start and stop ----

void CON_SigCont(int) { CON_Init(); }

// Console lines come from a terminal, a pipe or a file, never from a socket:
// whatever its peers sent would run as operator commands, without a password.
// True (after one warning) when standard input is one.
static bool CON_RefuseSocketInput(void) {
    static bool warned;
    struct stat st;
    if (fstat(STDIN_FILENO, &st) || !S_ISSOCK(st.st_mode)) return false;
    stdin_active = 0;
    if (!warned) Com_Printf("WARNING: standard input is a socket; console input is not read\n");
    warned = true;
    return true;
}

void CON_Init(void) {
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    signal(SIGCONT, CON_SigCont);

    if (CON_RefuseSocketInput()) {
        ttycon_on = 0;
        return;
    }
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL, 0) | O_NONBLOCK);

    if (!comState.stdinIsATTY) {
        Com_Printf("tty console mode disabled\n");
        ttycon_on = 0;
        return;
    }

    CON_ClearLine();
    // The settings to restore are those found at the first start: when the
    // process is continued the terminal may still be in our raw mode, and
    // reading it again would leave the terminal raw after exit.
    if (!TTY_haveSettings) {
        tcgetattr(STDIN_FILENO, &TTY_tc);
        TTY_erase = TTY_tc.c_cc[VERASE];
        TTY_eof = TTY_tc.c_cc[VEOF];
        TTY_haveSettings = true;
    }

    struct termios tc = TTY_tc;
    tc.c_lflag &= ~(ECHO | ICANON);
    tc.c_iflag &= ~(ISTRIP | INPCK);
    tc.c_cc[VMIN] = 1;
    tc.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tc);

    ttycon_on = 1;
    ttycon_hide = 1;  // CON_Show brings it to 0 and draws the prompt
    CON_Show();
}

void CON_Shutdown(void) {
    if (ttycon_on) {
        CON_Hide();
        tcsetattr(STDIN_FILENO, TCSADRAIN, &TTY_tc);
        ttycon_on = 0;
    }
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL, 0) & ~O_NONBLOCK);
}

// ---- input ----

static bool CON_ReadByte(unsigned char *key) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, key, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

static char *CON_TTYInput(void) {
    static char text[MAX_EDIT_LINE];
    unsigned char key;
    if (!CON_ReadByte(&key)) return nullptr;

    if (key == TTY_erase || key == 127 || key == 8) {
        if (TTY_con.cursor > 0) {
            TTY_con.cursor--;
            TTY_con.buffer[TTY_con.cursor] = 0;
            CON_Back();
        }
        return nullptr;
    }
    if ((signed char)key > 31 || key == 0) {
        if (TTY_con.cursor < MAX_EDIT_LINE - 1) {
            TTY_con.buffer[TTY_con.cursor++] = (char)key;
            TTY_con.buffer[TTY_con.cursor] = 0;
            CON_WriteOut(&key, 1);
        }
        return nullptr;
    }
    if (key == '\n') {
        Hist_Add(&TTY_con);
        K_strncpyz(text, TTY_con.buffer, sizeof(text));
        CON_ClearLine();
        CON_WriteOut("\n" TTY_PROMPT, 2);
        return text;
    }
    if (key == '\t') {
        CON_Hide();
        Field_AutoComplete(&TTY_con);
        TTY_con.cursor = (int)strlen(TTY_con.buffer);
        CON_Show();
        return nullptr;
    }

    // Escape sequences: only the up and down arrows mean something.
    if (CON_ReadByte(&key) && (key == '[' || key == 'O')) {
        if (CON_ReadByte(&key)) {
            switch (key) {
            case 'A': {
                field_s *h = Hist_Prev();
                if (h) CON_ShowField(h);
                CON_FlushIn();
                return nullptr;
            }
            case 'B':
                CON_ShowField(Hist_Next());
                CON_FlushIn();
                return nullptr;
            case 'C':
            case 'D':
                return nullptr;
            default:
                break;
            }
        }
    }
    Com_DPrintf("droping ISCTL sequence: %d, TTY_erase: %d\n", key, TTY_erase);
    CON_FlushIn();
    return nullptr;
}

// Piped input. Bytes are kept across reads so that a line split over several
// reads arrives whole; a line longer than the buffer is dropped with a
// warning rather than executed in pieces. End of input stops reading for
// good, and a last line without a line feed is still delivered.
#define STDIN_LINE_MAX MAX_STRING_CHARS
static char stdinBuf[STDIN_LINE_MAX];
static int stdinLen;
static bool stdinDiscarding;  // inside an over-long line, up to its line feed

static char *CON_TakeLine(int length, int consumed) {
    static char text[STDIN_LINE_MAX + 1];
    memcpy(text, stdinBuf, (size_t)length);
    text[length] = 0;
    memmove(stdinBuf, stdinBuf + consumed, (size_t)(stdinLen - consumed));
    stdinLen -= consumed;
    return text;
}

// A complete line from the buffer, or null.
static char *CON_BufferedLine(void) {
    for (;;) {
        char *lf = (char *)memchr(stdinBuf, '\n', (size_t)stdinLen);
        if (!lf) {
            if (stdinLen == STDIN_LINE_MAX) {
                if (!stdinDiscarding) Com_Printf("WARNING: console input line too long, dropped\n");
                stdinDiscarding = true;
                stdinLen = 0;
            }
            return nullptr;
        }
        int length = (int)(lf - stdinBuf);
        if (stdinDiscarding) {
            stdinDiscarding = false;
            CON_TakeLine(0, length + 1);
            continue;
        }
        return CON_TakeLine(length, length + 1);
    }
}

static char *CON_PipeInput(void) {
    char *line = CON_BufferedLine();
    if (line || !stdin_active) return line;

    fd_set fdset;
    FD_ZERO(&fdset);
    FD_SET(STDIN_FILENO, &fdset);
    struct timeval timeout = {0, 0};
    if (select(STDIN_FILENO + 1, &fdset, nullptr, nullptr, &timeout) <= 0 ||
        !FD_ISSET(STDIN_FILENO, &fdset))
        return nullptr;

    ssize_t n;
    do {
        n = read(STDIN_FILENO, stdinBuf + stdinLen, (size_t)(STDIN_LINE_MAX - stdinLen));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return nullptr;
    if (n == 0) {
        stdin_active = 0;
        if (stdinLen > 0 && !stdinDiscarding) return CON_TakeLine(stdinLen, stdinLen);
        stdinLen = 0;
        return nullptr;
    }
    stdinLen += (int)n;
    return CON_BufferedLine();
}

char *CON_Input(void) {
    if (ttycon_on) return CON_TTYInput();
    return CON_PipeInput();
}

// ---- output ----

void CON_Print(const char *msg) {
    if (!msg[0]) return;
    CON_Hide();
    if (Cvar_VariableIntegerValue("com_ansiColor")) Sys_AnsiColorPrint(msg);
    else Sys_WriteFully(STDERR_FILENO, msg, strlen(msg));
    if (!ttycon_on) return;
    if (msg[strlen(msg) - 1] != '\n') {
        ttycon_show_overdue++;
        return;
    }
    CON_Show();
    for (; ttycon_show_overdue > 0; ttycon_show_overdue--) CON_Show();
}
