// The list of address bans and ban exceptions (IPv4 subnets), its file in
// the game directory under the home path, and the operator commands on it.
// Entries keep insertion order; removal shifts the later ones down.
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "server/server.h"
#include "server/sv_clients.h"

// Holds the bans and exceptions in one fixed array that the operator commands edit and the address
// check scans from the front. Adding, deleting and flushing change the array first and then write
// the whole of it to the file; the rehash command goes the other way and replaces the array with
// what the file holds. An address is refused when a ban covers it and no exception does. Adding an
// entry also compares it with the existing ones, so that the list does not collect entries that
// another makes pointless.
svBanList_s svBanList;

// The rehash command does not ask this, so the list can be loaded while no server runs.
static kboolean SV_CheckRunning(void) {
    if (comCvars.sv_running->integer) return ktrue;
    Com_Printf("Server is not running.\n");
    return kfalse;
}

// "<game>/<sv_banFile>"; null when the file is switched off.
static const char *SV_BanFilePath(void) {
    if (!svCvars.banFile->string[0]) return nullptr;
    const char *game = Cvar_VariableString("fs_game");
    // With fs_game empty and sv_banFile set to "bans.dat" this gives "base/bans.dat".
    return va("%s/%s", game[0] ? game : "base", svCvars.banFile->string);
}

// A length outside 1..32 becomes 32, a single address, rather than the nearest bound. A 0, which
// is also what atoi gives for text that is no number, therefore cannot turn into a ban on
// everyone.
static int SV_ClampSubnet(int subnet) { return subnet < 1 || subnet > 32 ? 32 : subnet; }

void SV_RehashBans_f(void) {
    // Emptied before the file is looked for, so a file that is switched off, missing or too short
    // leaves an empty list and not the old one.
    svBanList.count = 0;
    const char *path = SV_BanFilePath();
    if (!path) return;

    fileHandle_t f;
    int length = FS_SV_FOpenFileRead(path, &f);
    if (!f) return;
    if (length < 2) {
        FS_FCloseFile(f);
        return;
    }

    char *text = (char *)Z_Malloc(length + 1, TAG_TEMP_WORKSPACE, kfalse);
    int got = FS_Read(text, length, f);
    FS_FCloseFile(f);
    // A failed or empty read leaves an empty string, and the loop below then does not run.
    text[got > 0 ? got : 0] = 0;

    const char *cur = text;
    while (*cur && svBanList.count < SERVER_MAXBANS) {
        // "<flag> <address> <subnet>\n"
        const char *end = strchr(cur, '\n');
        // A line without its newline or shorter than two characters ends the parse; the entries
        // read before it stay.
        if (!end || end - cur < 2) break;
        const char *address = cur + 2;
        // The search is bounded by the line's end, so a line without a second blank cannot borrow
        // one from the next line.
        const char *blank = (const char *)memchr(address, ' ', end - address);
        if (!blank) break;

        char addressText[MAX_STRING_CHARS];
        int addressLength = (int)(blank - address);
        if (addressLength >= (int)sizeof(addressText)) addressLength = sizeof(addressText) - 1;
        memcpy(addressText, address, addressLength);
        addressText[addressLength] = 0;

        serverBan_s *ban = &svBanList.bans[svBanList.count];
        if (NET_StringToAdr(addressText, &ban->ip)) {
            ban->isexception = cur[0] != '0';
            ban->subnet = atoi(blank + 1);
            if (ban->ip.type == ADDRTYPE_IP) ban->subnet = SV_ClampSubnet(ban->subnet);
        } else {
            // Keeps its place, matching nothing.
            memset(&ban->ip, 0, sizeof(ban->ip));
        }
        svBanList.count++;
        cur = end + 1;
    }
    Z_Free(text);
}

void SV_WriteBans(void) {
    const char *path = SV_BanFilePath();
    if (!path) return;
    char filename[MAX_OSPATH];
    // Copied out of va's buffer before the file calls, as the warnings below print the name again.
    K_strncpyz(filename, path, sizeof(filename));
    // Whole or not at all: a full disk never leaves half a list behind.
    fileHandle_t f = FS_SV_FOpenFileWriteWhole(filename);
    if (!f) {
        Com_Printf("WARNING: couldn't write ban file %s\n", filename);
        return;
    }
    for (int i = 0; i < svBanList.count; i++) {
        const serverBan_s *b = &svBanList.bans[i];
        // SV_RehashBans_f relies on this exact shape: a one-character flag, single blanks and a
        // closing newline.
        FS_Printf(f, "%d %s %d\n", b->isexception, NET_AdrToString(b->ip), b->subnet);
    }
    if (!FS_FCloseFileWhole(f)) Com_Printf("WARNING: couldn't write ban file %s\n", filename);
}

// Returns 0 when the entry was removed and 1 when the index is out of range. The count drops
// first, so the count minus the index is the number of later entries: removing index 1 of 5 moves
// 3. A pointer to the removed slot then shows the entry that followed it.
int SV_DelBanEntryFromList(int index) {
    if (index < 0 || index >= svBanList.count) return 1;
    svBanList.count--;
    if (index < svBanList.count)
        memmove(svBanList.bans + index, svBanList.bans + index + 1,
                (svBanList.count - index) * sizeof(serverBan_s));
    return 0;
}

// When asked about bans it first calls itself for exceptions, and a match there wins whatever its
// width or place in the list. The inner call passes ktrue, so the recursion goes one level deep.
kboolean SV_IsBanned(netadr_s *from, kboolean isexception) {
    if (!isexception && SV_IsBanned(from, ktrue)) return kfalse;
    for (int i = 0; i < svBanList.count; i++) {
        const serverBan_s *b = &svBanList.bans[i];
        if (b->isexception == (isexception ? 1 : 0) &&
            NET_CompareBaseAdrMask(b->ip, *from, b->subnet))
            return ktrue;
    }
    return kfalse;
}

// "a.b.c.d[/n]": ktrue with the address and prefix length, else the error
// is printed.
static kboolean SV_ParseBanAddress(const char *arg, netadr_s *ip, int *subnet) {
    char text[MAX_STRING_CHARS];
    K_strncpyz(text, arg, sizeof(text));
    char *mask = strchr(text, '/');
    if (mask) *mask++ = 0;
    if (!NET_StringToAdr(text, ip)) {
        Com_Printf("Error: Invalid address %s\n", arg);
        return kfalse;
    }
    *subnet = mask ? atoi(mask) : 32;
    if (ip->type == ADDRTYPE_IP) *subnet = SV_ClampSubnet(*subnet);
    return ktrue;
}

static const char *SV_BanKind(int isexception) { return isexception ? "Exception" : "Ban"; }

static void SV_AddBanToList(kboolean isexception) {
    if (!SV_CheckRunning()) return;
    int argc = Cmd_Argc();
    if (argc < 2 || argc > 3) {
        Com_Printf("Usage: %s (ip[/subnet] | clientnum [subnet])\n", Cmd_Argv(0));
        return;
    }
    // Checked before anything is stored, so the append at the end has a free slot.
    if (svBanList.count >= SERVER_MAXBANS) {
        Com_Printf("Error: Maximum number of bans/exceptions exceeded.\n");
        return;
    }

    netadr_s ip;
    int subnet;
    const char *arg = Cmd_Argv(1);
    // A dot marks an address; anything else is taken as a client number.
    if (strchr(arg, '.')) {
        if (!SV_ParseBanAddress(arg, &ip, &subnet)) return;
    } else {
        client_s *cl = SV_GetPlayerByNum();
        if (!cl) {
            Com_Printf("Error: Playernum %s does not exist.\n", Cmd_Argv(1));
            return;
        }
        ip = cl->netchan.peer;
        // The separate length argument counts only in this form; an address carries its own after
        // the slash.
        subnet = argc == 3 ? SV_ClampSubnet(atoi(Cmd_Argv(2))) : 32;
    }

    if (ip.type != ADDRTYPE_IP) {
        Com_Printf("Error: Can ban players connected via the internet only.\n");
        return;
    }

    // An entry covering the new one refuses it; a new exception is also
    // refused by a ban at least as narrow inside it.
    for (int i = 0; i < svBanList.count; i++) {
        const serverBan_s *b = &svBanList.bans[i];
        char existing[64];
        K_strncpyz(existing, NET_AdrToString(b->ip), sizeof(existing));
        if (b->subnet <= subnet && (b->isexception || !isexception) &&
            NET_CompareBaseAdrMask(b->ip, ip, b->subnet)) {
            Com_Printf("Error: %s %s/%d supersedes %s %s/%d\n", SV_BanKind(b->isexception), existing,
                       b->subnet, isexception ? "exception" : "ban", NET_AdrToString(ip), subnet);
            return;
        }
        if (isexception && !b->isexception && b->subnet >= subnet &&
            NET_CompareBaseAdrMask(b->ip, ip, subnet)) {
            char added[64];
            K_strncpyz(added, NET_AdrToString(ip), sizeof(added));
            Com_Printf("Error: %s %s/%d supersedes already existing %s %s/%d\n", "Exception", added,
                       subnet, "ban", existing, b->subnet);
            return;
        }
    }

    // Entries the new one covers are now redundant.
    for (int i = 0; i < svBanList.count;) {
        const serverBan_s *b = &svBanList.bans[i];
        if (b->subnet > subnet && (!b->isexception || isexception) &&
            NET_CompareBaseAdrMask(b->ip, ip, subnet))
            SV_DelBanEntryFromList(i);
        else
            i++;
    }

    serverBan_s *b = &svBanList.bans[svBanList.count++];
    b->ip = ip;
    b->subnet = subnet;
    b->isexception = isexception ? 1 : 0;
    SV_WriteBans();
    Com_Printf("Added %s: %s/%d\n", isexception ? "ban exception" : "ban", NET_AdrToString(ip), subnet);
}

// Has to run before the entry is removed, because the removal overwrites its slot.
static void SV_PrintDeletion(const serverBan_s *b) {
    Com_Printf("Deleting %s %s/%d\n", b->isexception ? "exception" : "ban", NET_AdrToString(b->ip),
               b->subnet);
}

static void SV_DelBanFromList(kboolean isexception) {
    if (!SV_CheckRunning()) return;
    if (Cmd_Argc() != 2) {
        Com_Printf("Usage: %s (ip[/subnet] | num)\n", Cmd_Argv(0));
        return;
    }
    const int kind = isexception ? 1 : 0;
    const char *arg = Cmd_Argv(1);

    if (strchr(arg, '.') || strchr(arg, ':')) {
        netadr_s ip;
        int subnet;
        if (!SV_ParseBanAddress(arg, &ip, &subnet)) return;
        for (int i = 0; i < svBanList.count;) {
            const serverBan_s *b = &svBanList.bans[i];
            if (b->isexception == kind && b->subnet >= subnet &&
                NET_CompareBaseAdrMask(b->ip, ip, subnet)) {
                SV_PrintDeletion(b);
                SV_DelBanEntryFromList(i);
            } else {
                i++;
            }
        }
    } else {
        // Numbered among the entries of this kind; checked against their
        // count, so a number past them is refused rather than ignored.
        int n = atoi(arg);
        int ofKind = 0;
        for (int i = 0; i < svBanList.count; i++)
            if (svBanList.bans[i].isexception == kind) ofKind++;
        if (n < 1 || n > ofKind) {
            Com_Printf("Error: Invalid ban number given\n");
            return;
        }
        for (int i = 0; i < svBanList.count; i++) {
            // n is counted down only on entries of the wanted kind. With bans at indexes 0, 2 and
            // 3, number 2 becomes 1 at index 0 and 0 at index 2, which is the one deleted.
            if (svBanList.bans[i].isexception != kind || --n) continue;
            SV_PrintDeletion(&svBanList.bans[i]);
            SV_DelBanEntryFromList(i);
            break;
        }
    }
    SV_WriteBans();
}

// Lists bans first and then exceptions, each numbered from 1 in list order; these are the numbers
// the delete commands take. A deletion renumbers the later entries of its kind.
void SV_ListBans_f(void) {
    if (!SV_CheckRunning()) return;
    int bans = 0, exceptions = 0;
    for (int i = 0; i < svBanList.count; i++) {
        const serverBan_s *b = &svBanList.bans[i];
        if (!b->isexception) Com_Printf("Ban #%d: %s/%d\n", ++bans, NET_AdrToString(b->ip), b->subnet);
    }
    for (int i = 0; i < svBanList.count; i++) {
        const serverBan_s *b = &svBanList.bans[i];
        if (b->isexception)
            Com_Printf("Except #%d: %s/%d\n", ++exceptions, NET_AdrToString(b->ip), b->subnet);
    }
}

void SV_BanAddr_f(void) { SV_AddBanToList(kfalse); }
void SV_ExceptAddr_f(void) { SV_AddBanToList(ktrue); }
void SV_BanDel_f(void) { SV_DelBanFromList(kfalse); }
void SV_ExceptDel_f(void) { SV_DelBanFromList(ktrue); }

void SV_FlushBans_f(void) {
    if (!SV_CheckRunning()) return;
    // Entries past the count are not read, so resetting it is enough, and writing the list then
    // leaves an empty file.
    svBanList.count = 0;
    SV_WriteBans();
    Com_Printf("All bans and exceptions have been deleted.\n");
}
