// The server's cvars, listed once. SV_Init creates them in the order of the
// list (creation order is what "cvarlist" shows), and the pointer
// declarations are made from the same list. Single-threaded like the rest
// of the server; the pointers are valid from SV_Init on.
//
// Row kinds:
//   KEEP(pointer, "name", default, flags)       the server reads it through
//                                               the pointer
//   PLAIN("name", default, flags)               created for the game module
//                                               and the info strings only
//   SLOT(array, index, "name", default, flags)  one element of a pointer array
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
    KEEP(sv_gametype, "g_gametype", "0", CVAR_SERVERINFO | CVAR_LATCH) \
    KEEP(sv_needpass, "g_needpass", "0", CVAR_SERVERINFO | CVAR_ROM) \
    PLAIN("sv_keywords", "", CVAR_SERVERINFO) \
    PLAIN("protocol", SV_CVAR_TEXT(PROTOCOL_VERSION), CVAR_SERVERINFO | CVAR_ROM) \
    KEEP(sv_mapname, "mapname", "nomap", CVAR_SERVERINFO | CVAR_ROM) \
    KEEP(sv_privateClients, "sv_privateClients", "0", CVAR_SERVERINFO) \
    KEEP(sv_hostname, "sv_hostname", "*Vessi*", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(sv_maxclients, "sv_maxclients", "8", CVAR_SERVERINFO | CVAR_LATCH) \
    KEEP(sv_maxRate, "sv_maxRate", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(sv_minPing, "sv_minPing", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(sv_maxPing, "sv_maxPing", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(sv_floodProtect, "sv_floodProtect", "1", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    PLAIN("sv_cheats", "1", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(sv_serverid, "sv_serverid", "0", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(sv_pure, "sv_pure", "0", CVAR_SYSTEMINFO) \
    PLAIN("sv_paks", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_pakNames", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_referencedPaks", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    PLAIN("sv_referencedPakNames", "", CVAR_SYSTEMINFO | CVAR_ROM) \
    KEEP(sv_rconPassword, "rconPassword", "", CVAR_TEMP) \
    KEEP(sv_privatePassword, "sv_privatePassword", "", CVAR_TEMP) \
    KEEP(sv_snapsMin, "sv_snapsMin", "10", CVAR_ARCHIVE) \
    KEEP(sv_snapsMax, "sv_snapsMax", "40", CVAR_ARCHIVE) \
    KEEP(sv_fps, "sv_fps", "40", CVAR_SERVERINFO) \
    KEEP(sv_timeout, "sv_timeout", "200", CVAR_TEMP) \
    KEEP(sv_zombietime, "sv_zombietime", "2", CVAR_TEMP) \
    PLAIN("nextmap", "", CVAR_TEMP) \
    KEEP(sv_allowDownload, "sv_allowDownload", "0", CVAR_SERVERINFO) \
    SLOT(sv_master, 0, "sv_master1", SV_DEFAULT_MASTER1, CVAR_ROM) \
    SLOT(sv_master, 1, "sv_master2", SV_DEFAULT_MASTER2, 0) \
    SLOT(sv_master, 2, "sv_master3", "", CVAR_ARCHIVE) \
    SLOT(sv_master, 3, "sv_master4", "", CVAR_ARCHIVE) \
    SLOT(sv_master, 4, "sv_master5", "", CVAR_ARCHIVE) \
    KEEP(sv_reconnectlimit, "sv_reconnectlimit", "3", 0) \
    KEEP(sv_showmorrowtraces, "sv_showmorrowtraces", "0", 0) \
    KEEP(sv_showloss, "sv_showloss", "0", 0) \
    KEEP(sv_padPackets, "sv_padPackets", "0", 0) \
    KEEP(sv_killserver, "sv_killserver", "0", 0) \
    KEEP(sv_mapChecksum, "sv_mapChecksum", "", CVAR_ROM) \
    KEEP(sv_lanForceRate, "sv_lanForceRate", "1", CVAR_ARCHIVE) \
    KEEP(sv_filterCommands, "sv_filterCommands", "0", CVAR_ARCHIVE) \
    KEEP(sv_autoDemo, "sv_autoDemo", "0", CVAR_ARCHIVE | CVAR_SERVERINFO) \
    KEEP(sv_autoDemoBots, "sv_autoDemoBots", "0", CVAR_ARCHIVE) \
    KEEP(sv_autoDemoMaxMaps, "sv_autoDemoMaxMaps", "0", CVAR_ARCHIVE) \
    KEEP(sv_legacyFixForceSelect, "sv_legacyFixForceSelect", "1", CVAR_ARCHIVE) \
    KEEP(sv_banFile, "sv_banFile", "serverbans.dat", CVAR_ARCHIVE)

#define SV_CVAR_DECLARE_KEEP(pointer, name, value, flags) extern cvar_s *pointer;
#define SV_CVAR_DECLARE_NONE(...)
SV_CVAR_LIST(SV_CVAR_DECLARE_KEEP, SV_CVAR_DECLARE_NONE, SV_CVAR_DECLARE_NONE)
#undef SV_CVAR_DECLARE_KEEP
#undef SV_CVAR_DECLARE_NONE
extern cvar_s *sv_master[MAX_MASTER_SERVERS];
// sv_cheats is the common runtime's (common/cvar.h); sv_running is com_sv_running.

#endif
