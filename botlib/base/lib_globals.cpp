// The library state every part reads: the copy of the server's import
// table, the library globals and the checks of the operations' arguments.
#include "botlib/base/lib_local.h"

#include <ctime>

static botlib_import_s botimport;
static botlib_globals_s botlibglobals;

botlib_import_s &BotImport(void) { return botimport; }
botlib_globals_s &BotLibGlobals(void) { return botlibglobals; }

// clock() counts microseconds of processor time on this platform.
int Sys_MilliSeconds(void) { return (int)(clock() / 1000); }

int BotLibSetup(const char *str) {
    if (!botlibglobals.botlibsetup) {
        botimport.Print(BOTPRINT_ERROR, "%s: bot library used before being setup\n", str);
        return 0;
    }
    return 1;
}

int ValidClientNumber(int num, const char *str) {
    if (num < 0 || num >= botlibglobals.maxclients) {
        botimport.Print(BOTPRINT_ERROR, "%s: invalid client number %d, [0, %d]\n", str, num,
                        botlibglobals.maxclients - 1);
        return 0;
    }
    return 1;
}

int ValidEntityNumber(int num, const char *str) {
    if (num < 0 || num >= botlibglobals.maxentities) {
        botimport.Print(BOTPRINT_ERROR, "%s: invalid entity number %d, [0, %d]\n", str, num,
                        botlibglobals.maxentities - 1);
        return 0;
    }
    return 1;
}

