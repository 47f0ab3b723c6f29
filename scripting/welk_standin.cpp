// Stand-in for the motion-file system until it is built: no motion file is
// ever cached or playing. Note tracks already reach the game module.
#include "scripting/welk.h"

#include "common/common.h"
#include "server/sv_game.h"

CWELKSystem theWELKSystem;

kboolean CWELKSystem::Clean(kboolean) { return ktrue; }
void CWELKSystem::UpdateEntities(kboolean) {}
int CWELKSystem::Cache(const char *, kboolean) { return 0; }
void CWELKSystem::Play(int, int, kboolean, kboolean) {}

void CWELKSystem::PurgeEnt(int entNum, kboolean) {
    Com_Printf("^1Purge failed:  Entity <%i> not found", entNum);
}

void CWELKSystem::ProcessNote(int entNum, const char *note, kboolean clientSide) {
    if (clientSide || !note) return;
    char piece[MAX_STRING_CHARS];
    int len = 0;
    for (const char *p = note;; p++) {
        if ((unsigned char)*p < 32) {
            if (len) {
                piece[len] = 0;
                GVM_WELK_NotetrackCallback(entNum, piece);
            }
            len = 0;
            if (!*p) break;
        } else if (len < (int)sizeof(piece) - 1) {
            piece[len++] = *p;
        }
    }
}
