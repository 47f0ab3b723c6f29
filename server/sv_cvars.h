// The server's cvars, listed once. SV_Init creates them in the order of the
// list (creation order is what "cvarlist" shows), and the fields of the
// svCvars record that keeps the pointers are made from the same list.
// Single-threaded like the rest of the server; the pointers are valid from
// SV_Init on.
//
// Row kinds:
//   KEEP(field, "name", default, flags)         the server reads it through
//                                               svCvars.field
//   PLAIN("name", default, flags)               created for the game module
//                                               and the info strings only
//   SLOT(array, index, "name", default, flags)  one element of a pointer array
//                                               of svCvars
#ifndef SV_CVARS_H
#define SV_CVARS_H

#include "common/common.h"
#include "server/sv_protocol.h"

// Default master servers of the community (choice recorded in server.h).
#define SV_DEFAULT_MASTER1 "master1.corvane-mp.net"
#define SV_DEFAULT_MASTER2 "master2.corvane-mp.net"
#define MAX_MASTER_SERVERS 5

#define SV_CVAR_TEXT_(x) #x
#define SV_CVAR_TEXT(x) SV_CVAR_TEXT_(x)

#define SV_CVAR_LIST(KEEP, PLAIN, SLOT) \
    PLAIN("dmflags", "0", CVAR_SERVERINFO) \
    PLAIN("timelimit", "0", CVAR_SERVERINFO) \
    PLAIN("capturelimit", "0", CVAR_SERVERINFO) \
    PLAIN("fraglimit", "20", CVAR_SERVERINFO) \
    PLAIN("g_maxLumicoreCarry", "3", CVAR_SERVERINFO) \
    PLAIN("g_privateDuel", "1", CVAR_SERVERINFO) \
    PLAIN("g_saberLocking", "1", CVAR_SERVERINFO) \
    PLAIN("g_duelWeaponDisable", "1", CVAR_SERVERINFO) \
    PLAIN("g_maxForceRank", "7", CVAR_SERVERINFO) \
    PLAIN("duel_fraglimit", "10", CVAR_SERVERINFO) \
    PLAIN("g_forceBasedTeams", "0", CVAR_SERVERINFO) \
    KEEP(gametype, "g_gametype", "0", CVAR_SERVERINFO | CVAR_LATCH) \
    KEEP(needpass, "g_needpass", "0", CVAR_SERVERINFO | CVAR_ROM) \
    PLAIN("sv_keywords", "", CVAR_SERVERINFO) \
    PLAIN("protocol", SV_CVAR_TEXT(PROTOCOL_VERSION), CVAR_SERVERINFO | CVAR_ROM) \
    KEEP(mapname, "mapname", "nomap", CVAR_SERVERINFO | CVAR_ROM) \
    KEEP(privateClients, "sv_privateClients", "0", CVAR_SERVERINFO) \
    KEEP(hostname, "sv_hostname", "*Vessi*", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(maxclients, "sv_maxclients", "8", CVAR_SERVERINFO | CVAR_LATCH) \
    KEEP(maxRate, "sv_maxRate", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(minPing, "sv_minPing", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(maxPing, "sv_maxPing", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(floodProtect, "sv_floodProtect", "1", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    PLAIN("sv_cheats", "1", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(serverid, "sv_serverid", "0", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(pure, "sv_pure", "0", CVAR_SYSTEMINFO) \
    PLAIN("sv_paks", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_pakNames", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_referencedPaks", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_referencedPakNames", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(rconPassword, "rconPassword", "", CVAR_TEMP) \
    KEEP(privatePassword, "sv_privatePassword", "", CVAR_TEMP) \
    KEEP(snapsMin, "sv_snapsMin", "10", CVAR_ARCHIVE) \
    KEEP(snapsMax, "sv_snapsMax", "40", CVAR_ARCHIVE) \
    KEEP(fps, "sv_fps", "40", CVAR_SERVERINFO) \
    KEEP(timeout, "sv_timeout", "200", CVAR_TEMP) \
    KEEP(zombietime, "sv_zombietime", "2", CVAR_TEMP) \
    PLAIN("nextmap", "", CVAR_TEMP) \
    KEEP(allowDownload, "sv_allowDownload", "0", CVAR_SERVERINFO) \
    SLOT(master, 0, "sv_master1", SV_DEFAULT_MASTER1, CVAR_ROM) \
    SLOT(master, 1, "sv_master2", SV_DEFAULT_MASTER2, 0) \
    SLOT(master, 2, "sv_master3", "", CVAR_ARCHIVE) \
    SLOT(master, 3, "sv_master4", "", CVAR_ARCHIVE) \
    SLOT(master, 4, "sv_master5", "", CVAR_ARCHIVE) \
    KEEP(reconnectlimit, "sv_reconnectlimit", "3", 0) \
    KEEP(showmorrowtraces, "sv_showmorrowtraces", "0", 0) \
    KEEP(showloss, "sv_showloss", "0", 0) \
    KEEP(padPackets, "sv_padPackets", "0", 0) \
    KEEP(killserver, "sv_killserver", "0", 0) \
    KEEP(mapChecksum, "sv_mapChecksum", "", CVAR_ROM) \
    KEEP(lanForceRate, "sv_lanForceRate", "1", CVAR_ARCHIVE) \
    KEEP(filterCommands, "sv_filterCommands", "0", CVAR_ARCHIVE) \
    KEEP(autoDemo, "sv_autoDemo", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(autoDemoBots, "sv_autoDemoBots", "0", CVAR_ARCHIVE) \
    KEEP(autoDemoMaxMaps, "sv_autoDemoMaxMaps", "0", CVAR_ARCHIVE) \
    KEEP(legacyFixForceSelect, "sv_legacyFixForceSelect", "1", CVAR_ARCHIVE) \
    KEEP(banFile, "sv_banFile", "serverbans.dat", CVAR_ARCHIVE)

// The pointers, one field per KEEP row and the master-server slots; fields
// drop the names' "sv_" (svCvars.fps is "sv_fps").
struct svCvars_s {
#define SV_CVAR_FIELD_KEEP(pointer, name, value, flags) cvar_s *pointer;
#define SV_CVAR_FIELD_NONE(...)
    SV_CVAR_LIST(SV_CVAR_FIELD_KEEP, SV_CVAR_FIELD_NONE, SV_CVAR_FIELD_NONE)
#undef SV_CVAR_FIELD_KEEP
#undef SV_CVAR_FIELD_NONE
    cvar_s *master[MAX_MASTER_SERVERS];
};
extern svCvars_s svCvars;
// sv_cheats is the common runtime's (common/cvar.h); sv_running is comCvars.sv_running.

#endif
