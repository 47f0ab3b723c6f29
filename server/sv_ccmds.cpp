// The operator's console commands (terminal, configuration files, remote
// console): map restarts, kicks, status listings, messages to players, the
// weapon and force-power toggles, and the registration of every server
// command, those of level start, bans and demos included.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/version.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

// Carries out the operator's commands on the running server. A handler typically checks that the
// server runs, reads its arguments from the command tokenizer, finds its target by name or slot
// and then drops it, sends it a message or prints about it. Handlers share no state of their own;
// they work on svs, sv and the cvars. Loops over clients take their bound from SV_SlotCount, which
// is 0 while no client array exists, so they simply do nothing then. The table near the end binds
// names to handlers, and SV_AddOperatorCommands registers it once.
static int SV_SlotCount(void) { return svs.clients ? svCvars.maxclients->integer : 0; }

static kboolean SV_Running(void) {
    // The cvar pointer is tested too, so a command that arrives before the cvar exists gets the
    // message instead of a crash.
    if (comCvars.sv_running && comCvars.sv_running->integer) return ktrue;
    Com_Printf("Server is not running.\n");
    return kfalse;
}

// An empty string passes, since the loop finds nothing wrong with it; callers that need a number
// test the first character as well. A sign is not a digit, so "-1" fails.
static kboolean SV_AllDigits(const char *s) {
    for (; *s; s++)
        if (*s < '0' || *s > '9') return kfalse;
    return ktrue;
}

// ---- finding players ----

client_s *SV_GetPlayerByHandle(void) {
    if (!comCvars.sv_running->integer) return nullptr;
    if (Cmd_Argc() < 2) {
        Com_Printf("No player specified.\n");
        return nullptr;
    }
    const char *s = Cmd_Argv(1);

    // A number is tried as a slot first. If that slot is out of range or free, the search goes on
    // by name, so a player who is called "12" can still be found.
    if (s[0] && SV_AllDigits(s)) {
        int n = atoi(s);
        if (n >= 0 && n < SV_SlotCount() && svs.clients[n].state != CS_FREE) return &svs.clients[n];
    }

    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state == CS_FREE) continue;
        // Names must match in full, ignoring case, either as stored or without colour codes: "bob"
        // finds "^1Bob". Both tests are made for one client before the next, so the lowest slot
        // wins among equal names.
        if (!K_stricmp(cl->name, s)) return cl;
        char cleaned[MAX_NAME_LENGTH];
        K_strncpyz(cleaned, cl->name, sizeof(cleaned));
        K_CleanStr(cleaned);
        if (!K_stricmp(cleaned, s)) return cl;
    }
    Com_Printf("Player %s is not on the server\n", s);
    return nullptr;
}

// The strict counterpart of SV_GetPlayerByHandle: names are not accepted, and each reason for
// refusal has its own message. Callers just return on null.
client_s *SV_GetPlayerByNum(void) {
    if (!comCvars.sv_running->integer) return nullptr;
    if (Cmd_Argc() < 2) {
        Com_Printf("No player specified.\n");
        return nullptr;
    }
    const char *s = Cmd_Argv(1);
    if (!SV_AllDigits(s)) {
        Com_Printf("Bad slot number: %s\n", s);
        return nullptr;
    }
    int n = atoi(s);
    if (n < 0 || n >= SV_SlotCount()) {
        Com_Printf("Bad client slot: %i\n", n);
        return nullptr;
    }
    client_s *cl = &svs.clients[n];
    if (cl->state == CS_FREE) {
        Com_Printf("Client %i is not active\n", n);
        return nullptr;
    }
    return cl;
}

// ---- kicks ----

static kboolean SV_IsLoopback(const client_s *cl) { return cl->netchan.peer.type == ADDRTYPE_LOOPBACK; }
static kboolean SV_IsBot(const client_s *cl) { return cl->netchan.peer.type == ADDRTYPE_BOT; }

static void SV_KickClient(client_s *cl) {
    SV_DropClient(cl, SV_GetTextorString("MP_SVGAME", "WAS_KICKED"));
    // A dropped client can stay in its slot as a zombie for a while; the fresh time makes that
    // wait count from the kick.
    cl->lastPacketTime = svs.time;
}

static kboolean SV_HasEmptyName(const client_s *cl) {
    char cleaned[MAX_NAME_LENGTH];
    K_strncpyz(cleaned, cl->name, sizeof(cleaned));
    K_CleanStr(cleaned);
    // A name made of colour codes alone, such as "^1", is not empty as stored but shows nothing,
    // so it counts as nameless.
    return !cl->name[0] || !cleaned[0];
}

static void SV_Kick_f(void) {
    if (!SV_Running()) return;
    if (Cmd_Argc() != 2) {
        Com_Printf("Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n");
        return;
    }
    char arg[MAX_STRING_CHARS];
    K_strncpyz(arg, Cmd_Argv(1), sizeof(arg));

    // Nameless clients are shown under the default name.
    if (!K_stricmp(arg, "Novik")) {
        for (int i = 0; i < SV_SlotCount(); i++) {
            client_s *cl = &svs.clients[i];
            if (cl->state != CS_FREE && !SV_IsLoopback(cl) && SV_HasEmptyName(cl)) SV_KickClient(cl);
        }
    }

    // The lookup comes before the keywords, so a player named "all" is kicked alone and the server
    // is not emptied.
    client_s *cl = SV_GetPlayerByHandle();
    if (!cl) {
        kboolean all = !K_stricmp(arg, "all"), bots = !K_stricmp(arg, "allbots");
        if (!all && !bots) return;
        for (int i = 0; i < SV_SlotCount(); i++) {
            client_s *c = &svs.clients[i];
            if (c->state == CS_FREE) continue;
            // Says whom to skip: "all" spares the local host, "allbots" spares whoever is not a
            // bot. With a host, a human and a bot connected, the first kicks two clients and the
            // second one.
            if (all ? SV_IsLoopback(c) : !SV_IsBot(c)) continue;
            SV_KickClient(c);
        }
        return;
    }
    if (SV_IsLoopback(cl)) {
        Com_Printf("Cannot kick host player\n");
        return;
    }
    SV_KickClient(cl);
}

static void SV_KickBots_f(void) {
    if (!SV_Running()) return;
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state != CS_FREE && SV_IsBot(cl)) SV_KickClient(cl);
    }
}

static void SV_KickAll_f(void) {
    if (!SV_Running()) return;
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state != CS_FREE && !SV_IsLoopback(cl)) SV_KickClient(cl);
    }
}

static void SV_KickNum_f(void) {
    if (!SV_Running()) return;
    if (Cmd_Argc() != 2) {
        // The handler is registered as both kicknum and clientkick, so the usage line repeats the
        // name that was typed.
        Com_Printf("Usage: %s <client number>\n", Cmd_Argv(0));
        return;
    }
    client_s *cl = SV_GetPlayerByNum();
    if (!cl) return;
    if (SV_IsLoopback(cl)) {
        Com_Printf("Cannot kick host player\n");
        return;
    }
    SV_KickClient(cl);
}

// ---- map restart ----

// One game frame of a restart: the run-frame export and 100 ms on both clocks.
static void SV_RestartFrame(void) {
    // The game runs with the time as it stands, and the clocks move afterwards. Both must advance
    // by the same step, as one belongs to the level and the other to the whole server.
    GVM_RunFrame(sv.time);
    sv.time += 100;
    svs.time += 100;
}

static void SV_MapRestart_f(void) {
    // The server id is taken from the frame time below, so a second restart in the same frame
    // would reuse the id. A restart that is already scheduled blocks further calls, "map_restart
    // 0" included, so restartTime has to be zero again before the real restart can run.
    if (sv.serverId == comState.frameTime || sv.restartTime) return;
    if (!SV_Running()) return;

    // The argument is in seconds, and leaving it out means 5. At sv.time 20000 a plain map_restart
    // sets restartTime to 25000 and returns; "map_restart 0" goes on and restarts at once.
    int delay = Cmd_Argc() > 1 ? atoi(Cmd_Argv(1)) * 1000 : 5000;
    if (delay) {
        sv.restartTime = sv.time + delay;
        SV_SetConfigstring(CS_RESTART_TIME, va("%i", sv.restartTime));
        return;
    }

    // A new client limit or game type cannot be applied by restarting the game module alone, so
    // the level is loaded afresh. The map name is copied first because the cvar's string may be
    // replaced during the load.
    if (svCvars.maxclients->modified || svCvars.gametype->modified) {
        Com_Printf("variable change -- restarting.\n");
        char mapname[MAX_KPATH];
        K_strncpyz(mapname, svCvars.mapname->string, sizeof(mapname));
        SV_SpawnServer(mapname, kfalse, eForceReload_NOTHING);
        return;
    }

    // Demos of the old round are closed before the server id and the game change; new ones begin
    // at the very end, when the clients are back in the world.
    SV_StopAutoRecordDemos();
    // Flipping the bit makes its value differ from the one before the restart (0, 4, 0 and so on),
    // which is how clients can tell the rounds apart.
    svs.snapFlagServerBit ^= 4;
    sv.serverId = comState.frameTime;
    Cvar_Set("sv_serverid", va("%i", sv.serverId));
    sv.mapStartTime = time(nullptr);
    sv.autoDemoPruned = kfalse;

    // A client still loading would otherwise carry a server time from before the restart into the
    // new round.
    for (int i = 0; i < SV_SlotCount(); i++)
        if (svs.clients[i].state == CS_PRIMED) svs.clients[i].oldServerTime = 0;

    // Both marks cover the game's restart and its first three frames, and are taken back before
    // clients are connected again.
    sv.state = SERVERSTATE_LOADING;
    sv.restarting = ktrue;
    SV_RestartGame();
    // Three frames, 300 ms in game time, let the newly spawned entities settle before players
    // enter.
    for (int i = 0; i < 3; i++) SV_RestartFrame();
    sv.state = SERVERSTATE_GAME;
    sv.restarting = kfalse;

    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED) continue;
        // Queued ahead of the connect call, so the client learns of the restart before it gets
        // anything the game sends while connecting it.
        SV_SendServerCommand(cl, "map_restart\n");
        // kfalse says that this is not a first connection. A returned string is the game's reason
        // for refusal and becomes the drop message.
        const char *denied = GVM_ClientConnect(i, kfalse, SV_IsBot(cl));
        if (denied) {
            SV_DropClient(cl, denied);
            Com_Printf("SV_MapRestart_f(%d): dropped client %i - denied!\n", 0, i);
            continue;
        }
        // Only a client that was already active has a last command worth continuing from; one
        // still loading enters without.
        SV_ClientEnterWorld(cl, cl->state == CS_ACTIVE ? &cl->lastUsercmd : nullptr);
    }

    // One more frame with the clients in the world, which brings the restart to 400 ms on both
    // clocks.
    SV_RestartFrame();
    SV_BeginAutoRecordDemos();
}

// ---- listings ----

static const char *const serverTypes[] = {"listen", "lan dedicated", "public dedicated"};

static void SV_Status_f(void) {
    if (!SV_Running()) return;
    kboolean notrunc = Cmd_Argc() > 1 && !K_stricmp(Cmd_Argv(1), "notrunc");

    char hostname[256];
    // K_CleanStr edits its argument in place, so it works on a copy and the cvar keeps its
    // colours.
    K_strncpyz(hostname, svCvars.hostname->string, sizeof(hostname));
    K_CleanStr(hostname);
    Com_Printf("hostname: %s^7\n", hostname);
    Com_Printf("version : %s %i\n", COM_VERSION_NUMBER, PROTOCOL_VERSION);
    const char *game = Cvar_VariableString("fs_game");
    Com_Printf("game    : %s\n", game[0] ? game : "base");
    int type = comCvars.dedicated->integer;
    Com_Printf("udp/ip  : %s:%i os(%s) type(%s)\n", Cvar_VariableString("net_ip"),
               Cvar_VariableIntegerValue("net_port"), "Linux",
               type >= 0 && type <= 2 ? serverTypes[type] : "");
    Com_Printf("map     : %s gametype(%i)\n", svCvars.mapname->string, svCvars.gametype->integer);

    int humans = 0, bots = 0;
    for (int i = 0; i < SV_SlotCount(); i++) {
        const client_s *cl = &svs.clients[i];
        // The head count leaves out states below CS_CONNECTED, while the table further down skips
        // just the free slots. A zombie is therefore listed without being counted.
        if (cl->state < CS_CONNECTED) continue;
        if (SV_IsBot(cl))
            bots++;
        else
            humans++;
    }
    Com_Printf("players : %i humans, %i bots (%i max)\n", humans, bots,
               svCvars.maxclients->integer - svCvars.privateClients->integer);

    long up = (long)(time(nullptr) - svs.startTime);
    // The wall clock may have been set back since the start; the uptime then reads zero instead of
    // negative.
    if (up < 0) up = 0;
    char uptime[64] = "";
    if (up >= 86400) Com_sprintf(uptime, sizeof(uptime), "%i days ", (int)(up / 86400));
    // Hours are taken modulo 24 because the days were written above. An uptime of 93784 seconds
    // prints as "1 days 2h3m4s".
    K_strcat(uptime, sizeof(uptime),
             va("%ih%im%is", (int)(up / 3600 % 24), (int)(up / 60 % 60), (int)(up % 60)));
    Com_Printf("uptime  : %s\n", uptime);

    Com_Printf("cl score ping name            address                                 rate \n");
    Com_Printf("-- ----- ---- --------------- --------------------------------------- -----\n");
    for (int i = 0; i < SV_SlotCount(); i++) {
        const client_s *cl = &svs.clients[i];
        if (cl->state == CS_FREE) continue;
        char ping[16];
        // The texts and the capped number are four characters wide each, which keeps the columns
        // in line.
        if (cl->state == CS_CONNECTED)
            K_strncpyz(ping, "CON ", sizeof(ping));
        else if (cl->state == CS_ZOMBIE)
            K_strncpyz(ping, "ZMB ", sizeof(ping));
        else
            Com_sprintf(ping, sizeof(ping), "%4i", cl->ping < 9999 ? cl->ping : 9999);
        // Without the game's client array there is nothing to read a score from, so 0 is shown.
        int score = sv.gameClients ? SV_GameClientNum(i)->persistant[0] : 0;
        // The usual format pads and cuts the name to 15 characters, colour codes counted;
        // "notrunc" prints it whole at the cost of uneven columns. The ^7 stops a name's colour
        // from running into the address.
        Com_Printf(notrunc ? "%2i %5i %s %s ^7%39s %5i\n" : "%2i %5i %s %-15.15s ^7%39s %5i\n", i,
                   score, ping, cl->name, NET_AdrToString(cl->netchan.peer), cl->rate);
    }
    Com_Printf("\n");
}

static void SV_Serverinfo_f(void) {
    if (!SV_Running()) return;
    Com_Printf("Server info settings:\n");
    Info_Print(Cvar_InfoString(CVAR_SERVERINFO));
}

static void SV_Systeminfo_f(void) {
    if (!SV_Running()) return;
    Com_Printf("System info settings:\n");
    // The big variant is used because the system info can outgrow an ordinary info string.
    Info_Print(Cvar_InfoString_Big(CVAR_SYSTEMINFO));
}

static void SV_DumpUser_f(void) {
    if (!SV_Running()) return;
    if (Cmd_Argc() != 2) {
        Com_Printf("Usage: dumpuser <userid>\n");
        return;
    }
    client_s *cl = SV_GetPlayerByHandle();
    if (!cl) return;
    Com_Printf("userinfo\n");
    Com_Printf("--------\n");
    Info_Print(cl->userinfo);
}

// ---- messages to players ----

#define SV_SAY_LENGTH 150

static kboolean SV_CanTalk(void) {
    // Talking as the server is for dedicated servers only; this is tested first, so on a listen
    // server that message appears even when no game is running.
    if (!comCvars.dedicated->integer) {
        Com_Printf("Server is not dedicated.\n");
        return kfalse;
    }
    return SV_Running();
}

static void SV_ConSay_f(void) {
    if (!SV_CanTalk()) return;
    if (Cmd_Argc() < 2) return;
    char text[SV_SAY_LENGTH];
    // Text beyond 149 characters is cut here, before the chat command is put together, so the
    // closing quote is never lost.
    K_strncpyz(text, Cmd_Args(), sizeof(text));
    Com_Printf("broadcast: chat \"Server^7\x19: %s\\n\"\n", SV_ExpandNewlines(text));
    // A null client addresses the message to everyone. The console line above shows line breaks in
    // expanded form, while players receive the text itself.
    SV_SendServerCommand(nullptr, "chat \"Server^7\x19: %s\"\n", text);
}

static void SV_ConTell_f(void) {
    if (!SV_CanTalk()) return;
    if (Cmd_Argc() < 3) {
        Com_Printf("Usage: svtell <client number> <text>\n");
        return;
    }
    client_s *cl = SV_GetPlayerByNum();
    if (!cl) return;
    char text[SV_SAY_LENGTH];
    // Argument 1 is the slot, so the message starts at argument 2 and runs to the end of the line.
    K_strncpyz(text, Cmd_ArgsFrom(2), sizeof(text));
    Com_Printf("tell: svtell to %s^7: %s\n", cl->name, SV_ExpandNewlines(text));
    SV_SendServerCommand(cl, "chat \"\x19[Server^7\x19]\x19: ^6%s^7\"\n", text);
}

// ---- weapon and force-power toggles ----

static const char *const weaponNames[] = {
    "NO WEAPON", "STUN BATON", "MELEE",     "SABER",     "VASKO PISTOL", "BLASTER",      "DISRUPTOR",
    "THRUMLAN",  "REPEATER",   "IVRA2",     "FLECHETTE", "ROCKET LAUNCHER", "THERMAL",   "TRIP MINE",
    "DET PACK",  "CONCUSSION", "VASKO OLD", "EMPLACED GUN", "TURRET",
};
static const char *const forceNames[] = {
    "HEAL",     "JUMP",   "SPEED",     "PUSH",           "PULL",  "WILLBEND",
    "GRIP",     "LIGHTNING", "DARK RAGE", "PROTECT",     "ABSORB", "TEAM HEAL",
    "TEAM REPLENISH", "DRAIN", "SEEING", "SABER OFFENSE", "SABER DEFENSE", "SABER THROW",
};
// The position in the table is the bit number in the cvar, so the order matters as much as the
// count. These checks catch a missing or extra name but not two that have changed places.
static_assert(sizeof(weaponNames) / sizeof(weaponNames[0]) == 19, "one name per weapon bit");
static_assert(sizeof(forceNames) / sizeof(forceNames[0]) == 18, "one name per power bit");

struct toggleList_s {
    const char *const *names;
    int count;
    const char *usage;     // after the list
    const char *notFound;  // for an argument that names no entry
};

static const toggleList_s weaponToggle = {
    weaponNames, 19, "Example usage: weapontoggle 3(toggles SABER)\n",
    "Specified a weapon that does not exist.\nExample usage: weapontoggle 3\n(toggles SABER)\n"};
static const toggleList_s forceToggle = {
    forceNames, 18, "Example usage: forcetoggle 3(toggles PUSH)\n",
    "Specified a power that does not exist.\nExample usage: forcetoggle 3\n(toggles PUSH)\n"};

static void SV_Toggle(const toggleList_s &list, const char *cvarName) {
    if (!SV_Running()) return;
    int mask = Cvar_VariableIntegerValue(cvarName);

    const char *arg = Cmd_Argv(1);
    // The length limit keeps atoi at 999 or below, and the list's count then bounds the bit. For
    // weapons "18" is the last valid choice; "19" falls through to the listing.
    if (Cmd_Argc() == 2 && arg[0] && SV_AllDigits(arg) && strlen(arg) < 4 && atoi(arg) < list.count) {
        int bit = atoi(arg);
        // Exclusive or flips just this bit: a mask of 0 with argument 3 becomes 8, and the same
        // command again returns it to 0. The masks have at most 19 bits, so passing them as float
        // loses nothing.
        mask ^= 1 << bit;
        Cvar_SetValue(cvarName, (float)mask);
        Com_Printf("%s %s^7\n", list.names[bit], mask & (1 << bit) ? "^2Enabled" : "^1Disabled");
        return;
    }

    for (int i = 0; i < list.count; i++)
        Com_Printf(mask & (1 << i) ? "%2d [X] %s\n" : "%2d [ ] %s\n", i, list.names[i]);
    // Exactly one argument that got this far was not a valid number, hence the error text; any
    // other count is a plain request for the list.
    Com_Printf("%s", Cmd_Argc() == 2 ? list.notFound : list.usage);
}

static void SV_WeaponToggle_f(void) {
    int gametype = svCvars.gametype ? svCvars.gametype->integer : 0;
    // Game types 3 and 4 keep their weapon mask in a cvar of their own, so a toggle made there
    // leaves the other types unchanged.
    SV_Toggle(weaponToggle, gametype == 3 || gametype == 4 ? "g_duelWeaponDisable" : "g_weaponDisable");
}

static void SV_ForceToggle_f(void) { SV_Toggle(forceToggle, "g_forcePowerDisable"); }

// ---- registration ----

static const cmdList_s operatorCommands[] = {
    {"heartbeat", "Sends a heartbeat to the masterserver", SV_Heartbeat_f, nullptr},
    {"kick", "Kick a user from the server", SV_Kick_f, nullptr},
    {"kickbots", "Kick all bots from the server", SV_KickBots_f, nullptr},
    {"kickall", "Kick all users from the server", SV_KickAll_f, nullptr},
    {"kicknum", "Kick a user from the server by userid", SV_KickNum_f, nullptr},
    {"clientkick", "Kick a user from the server by userid", SV_KickNum_f, nullptr},
    {"status", "Prints status of server and connected clients", SV_Status_f, nullptr},
    {"serverinfo", "Prints the serverinfo that is visible in the server browsers", SV_Serverinfo_f,
     nullptr},
    {"systeminfo", "Prints the systeminfo variables that are replicated to clients", SV_Systeminfo_f,
     nullptr},
    {"dumpuser", "Prints the userinfo for a given userid", SV_DumpUser_f, nullptr},
    {"map_restart", "Restart the current map", SV_MapRestart_f, nullptr},
    {"sectorlist", nullptr, SV_SectorList_f, nullptr},
    {"map", "Load a new map with cheats disabled", SV_Map_f, SV_CompleteMapName},
    {"devmap", "Load a new map with cheats enabled", SV_Map_f, SV_CompleteMapName},
    {"devmapmdl", "Load a new map with cheats enabled", SV_Map_f, SV_CompleteMapName},
    {"devmapall", "Load a new map with cheats enabled", SV_Map_f, SV_CompleteMapName},
    {"killserver", "Shuts the server down and disconnects all clients", SV_KillServer_f, nullptr},
    {"svsay", "Broadcast server messages to clients", SV_ConSay_f, nullptr},
    {"svtell", "Private message from the server to a user", SV_ConTell_f, nullptr},
    {"forcetoggle", "Toggle g_forcePowerDisable bits", SV_ForceToggle_f, nullptr},
    {"weapontoggle", "Toggle g_weaponDisable bits", SV_WeaponToggle_f, nullptr},
    {"svrecord", "Record a server-side demo", SV_Record_f, nullptr},
    {"svstoprecord", "Stop recording a server-side demo", SV_StopRecord_f, nullptr},
    {"sv_rehashbans", "Reloads banlist from file", SV_RehashBans_f, nullptr},
    {"sv_listbans", "Lists bans", SV_ListBans_f, nullptr},
    {"sv_banaddr", "Bans a user", SV_BanAddr_f, nullptr},
    {"sv_exceptaddr", "Adds a ban exception for a user", SV_ExceptAddr_f, nullptr},
    {"sv_bandel", "Removes a ban", SV_BanDel_f, nullptr},
    {"sv_exceptdel", "Removes a ban exception", SV_ExceptDel_f, nullptr},
    {"sv_flushbans", "Removes all bans and exceptions", SV_FlushBans_f, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void SV_AddOperatorCommands(void) {
    static kboolean added;
    // A later call changes nothing. As SV_RemoveOperatorCommands removes nothing either, the flag
    // is never reset.
    if (added) return;
    added = ktrue;
    Cmd_AddCommandList(operatorCommands);
}

// The commands stay registered for the life of the process.
void SV_RemoveOperatorCommands(void) {}
