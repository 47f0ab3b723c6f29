// Client messages: acknowledgements, reliable client commands (the server's
// own and the game module's), user commands; reliable server commands.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

// ---- reliable server commands ----

void SV_AddServerCommand(client_s *client, const char *cmd) {
    // Commands for clients below CS_PRIMED are silently discarded. The others go into a ring
    // indexed by the low bits of the sequence number, which requires MAX_RELIABLE_COMMANDS to be a
    // power of two.
    if (client->state < CS_PRIMED) return;
    client->reliableSequence++;
    // The test is for equality, not "greater than". SV_DropClient queues more commands to this
    // same client, which push the distance past this value; with a wider test they would drop it
    // again recursively.
    if (client->reliableSequence - client->reliableAcknowledge == MAX_RELIABLE_COMMANDS + 1) {
        Com_Printf("===== pending server commands =====\n");
        int i;
        for (i = client->reliableAcknowledge + 1; i <= client->reliableSequence; i++)
            Com_Printf("cmd %5d: %s\n", i, client->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
        Com_Printf("cmd %5d: %s\n", i, cmd);
        SV_DropClient(client, "Server command overflow");
        return;
    }
    K_strncpyz(client->reliableCommands[client->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], cmd,
               MAX_STRING_CHARS);
}

void SV_SendServerCommand(client_s *cl, const char *fmt, ...) {
    static char message[GAMESTATE_MSGLEN];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof(message), fmt, ap);
    va_end(ap);
    // An overlong command is dropped whole instead of being cut, so the client never gets half a
    // command.
    if (strlen(message) > 1022) return;

    if (cl) {
        SV_AddServerCommand(cl, message);
        return;
    }
    // A null client means broadcast. On a dedicated server, broadcast prints are also echoed to
    // the console, with line breaks shown as "\n" to keep the echo on one line.
    if (comCvars.dedicated && comCvars.dedicated->integer && !strncmp(message, "print", 5)) {
        char echo[1024];
        int n = 0;
        // The limit leaves room for a two-character escape: a newline at n = 1020 fills 1020 and
        // 1021, and the terminator lands on 1022 of 1024.
        for (const char *p = message; *p && n < 1021; p++) {
            if (*p == '\n') {
                echo[n++] = '\\';
                echo[n++] = 'n';
            } else {
                echo[n++] = *p;
            }
        }
        echo[n] = 0;
        Com_Printf("broadcast: %s\n", echo);
    }
    if (!svs.clients) return;
    for (int i = 0; i < svCvars.maxclients->integer; i++)
        if (svs.clients[i].state >= CS_PRIMED) SV_AddServerCommand(&svs.clients[i], message);
}

// ---- the server's own client commands ----

// Removes every "ip" pair, whatever its case, from a client's user info. The
// server sets "ip" itself; a planted one in another case is not replaced (the
// info key removal is exact-case) and, with no room left for the server's pair,
// would be what a look-up of "ip" finds.
static void SV_RemoveClientIp(char *info) {
    char *p = info;
    while (*p) {
        // start keeps the backslash before the key, so a removed pair takes its separator along:
        // "\IP\a\name\b" becomes "\name\b".
        char *start = p;
        if (*p == '\\') p++;
        char *keyEnd = strchr(p, '\\');
        if (!keyEnd) return;  // a trailing key without a value
        char *valueEnd = strchr(keyEnd + 1, '\\');
        // The last pair has no backslash after it, so its value ends at the terminator, and the
        // move below then copies just that.
        if (!valueEnd) valueEnd = keyEnd + 1 + strlen(keyEnd + 1);
        // The length test keeps longer keys that merely begin with "ip". After a removal the scan
        // stays at the same place, since the next pair has moved there.
        if (keyEnd - p == 2 && !K_stricmpn(p, "ip", 2)) {
            memmove(start, valueEnd, strlen(valueEnd) + 1);
            p = start;
            continue;
        }
        p = valueEnd;
    }
}

static void SV_UpdateUserinfo_f(client_s *cl) {
    const char *arg = Cmd_Argv(1);
    if (!arg[0]) return;
    // The first change opens a 6000 ms window, and two more are accepted inside it. With changes
    // at 0, 1000, 2000 and 3000 ms, the last is refused. Refusals do not extend the window.
    if (svs.time < cl->userinfoWindowEnd) {
        if (++cl->userinfoChanges > 2) {
            // the stored user info stays as it was: the refused text lacks the server's "ip"
            SV_SendServerCommand(cl, "print \"@@@TOO_MANY_INFO\n\"\n");
            return;
        }
    } else {
        cl->userinfoChanges = 0;
        cl->userinfoWindowEnd = svs.time + 6000;
    }
    K_strncpyz(cl->userinfo, arg, sizeof(cl->userinfo));
    // Must come before SV_UserinfoChanged, so that no "ip" from the client is left when the
    // server's own is set.
    SV_RemoveClientIp(cl->userinfo);
    SV_UserinfoChanged(cl);
    if (cl->state < CS_CONNECTED) return;  // dropped for its user info
    GVM_ClientUserinfoChanged((int)(cl - svs.clients));
}

static void SV_Disconnect_f(client_s *cl) { SV_DropClient(cl, "@@@DISCONNECTED"); }

static kboolean SV_PakChecksumsContain(const char *list, int checksum) {
    // This replaces the current command arguments, so callers must have taken what they need from
    // them first.
    Cmd_TokenizeString(list);
    int n = Cmd_Argc();
    if (n > 1024) n = 1024;
    for (int i = 0; i < n; i++)
        if (atoi(Cmd_Argv(i)) == checksum) return ktrue;
    return kfalse;
}

static void SV_VerifyPaks_f(client_s *cl) {
    if (!svCvars.pure->integer) return;

    // the client's words, read before other tokenizations overwrite them
    static int sums[MAX_STRING_TOKENS];
    // The expected form is: command, two module checksums, a word starting with "@", one or more
    // pak checksums, and a closing value. Seven words therefore hold 7 - 5 = 2 pak checksums, at
    // positions 4 and 5.
    const int nWords = Cmd_Argc();
    const char *w1 = Cmd_Argv(1), *w2 = Cmd_Argv(2), *w3 = Cmd_Argv(3);
    const kboolean formOK = nWords > 5 && w1[0] != '@' && w2[0] != '@' && w3[0] == '@';
    const int sum1 = atoi(w1);
    const int sum2 = atoi(w2);
    const int last = atoi(Cmd_Argv(nWords - 1));
    const int n = formOK ? nWords - 5 : 0;
    for (int i = 0; i < n; i++) sums[i] = atoi(Cmd_Argv(4 + i));

    kboolean good = kfalse;
    int cgameSum = 0, uiSum = 0;
    const kboolean haveCgame = FS_FileIsInPAK("cgamex86.dll", &cgameSum) == 1;
    const kboolean haveUi = FS_FileIsInPAK("uix86.dll", &uiSum) == 1;
    do {
        // The server needs both modules in its own paks to have something to compare with; without
        // them every client fails this check.
        if (!haveCgame || !haveUi || !formOK) break;
        if (sum1 != cgameSum || sum2 != uiSum) break;
        // Repeats must be refused separately, because a value XORed in twice cancels out and would
        // leave the closing value unchanged.
        kboolean twice = kfalse;
        for (int i = 0; i < n && !twice; i++)
            for (int j = i + 1; j < n; j++)
                if (sums[i] == sums[j]) twice = ktrue;
        if (twice) break;
        kboolean allKnown = ktrue;
        for (int i = 0; i < n && allKnown; i++)
            if (!SV_PakChecksumsContain(FS_LoadedPakPureChecksums(), sums[i])) allKnown = kfalse;
        if (!allKnown) break;
        // The closing value ties the list to this level's feed and to its length. With feed 9 and
        // checksums 5 and 3: 9 ^ 5 = 12, 12 ^ 3 = 15, 15 ^ 2 = 13, so the client must have sent
        // 13.
        int feed = sv.checksumFeed;
        for (int i = 0; i < n; i++) feed ^= sums[i];
        feed ^= n;
        if (feed != last) break;
        good = ktrue;
    } while (0);

    // Set on failure as well: SV_UserMove uses it to tell a client that has not answered yet from
    // one whose answer was wrong.
    cl->gotCP = ktrue;
    if (good) {
        cl->pureAuthentic = ktrue;
        return;
    }
    cl->pureAuthentic = kfalse;
    // Being active puts the client above the CS_PRIMED limit of SV_AddServerCommand, so the
    // disconnect text from the drop below is queued even if it had not entered the world.
    cl->state = CS_ACTIVE;
    cl->nextSnapshotTime = -1;
    SV_SendClientSnapshot(cl);
    SV_DropClient(cl, "Unpure client detected. Invalid .PK3 files referenced!");
}

static void SV_ResetPureClient_f(client_s *cl) {
    // Clearing both flags puts the client back to "not answered yet", so on a pure server its
    // moves are held until a new "cp" arrives.
    cl->pureAuthentic = kfalse;
    cl->gotCP = kfalse;
}

struct clientCommandHandler_s {
    const char *name;
    void (*func)(client_s *cl);
};

static const clientCommandHandler_s svClientCommands[] = {
    {"userinfo", SV_UpdateUserinfo_f}, {"disconnect", SV_Disconnect_f}, {"cp", SV_VerifyPaks_f},
    {"vdr", SV_ResetPureClient_f},     {"download", SV_BeginDownload_f}, {"nextdl", SV_NextDownload_f},
    {"stopdl", SV_StopDownload_f},     {"donedl", SV_DoneDownload_f},
};

void SV_ExecuteClientCommand(client_s *cl, const char *s, kboolean clientOK) {
    Cmd_TokenizeString(s);
    // These names match by exact case and are handled before clientOK is looked at; the flood
    // limit holds back just the commands meant for the game module.
    for (const clientCommandHandler_s &u : svClientCommands) {
        if (!strcmp(Cmd_Argv(0), u.name)) {
            u.func(cl);
            return;
        }
    }
    if (clientOK) {
        if (sv.state == SERVERSTATE_GAME && (cl->state == CS_ACTIVE || cl->state == CS_PRIMED)) {
            if (svCvars.filterCommands->integer) Cmd_Args_Sanitize(255, "\n\r;", "  ");
            GVM_ClientCommand((int)(cl - svs.clients));
        }
    } else {
        Com_DPrintf("client text ignored for %s: %s\n", cl->name, Cmd_Argv(0));
    }
}

// Runs one reliable client command; kfalse when the client was dropped.
static kboolean SV_ClientCommand(client_s *cl, msg_s *msg) {
    const int seq = MSG_ReadLong(msg);
    const char *s = MSG_ReadString(msg);
    // With 7 as the last command run, 6 and 7 are skipped as repeats, 8 runs, and 9 drops the
    // client because 8 can no longer be run in order. The wide type keeps the + 1 below from
    // overflowing.
    if ((long long)seq <= cl->lastClientCommand) return ktrue;  // already run
    Com_DPrintf("clientCommand: %s : %i : %s\n", cl->name, seq, s);
    if ((long long)seq > (long long)cl->lastClientCommand + 1) {
        Com_PeerPrintf("Client %s lost %i clientCommands\n", cl->name, (int)((long long)seq - cl->lastClientCommand + 1));
        SV_DropClient(cl, "Lost reliable commands");
        return kfalse;
    }
    kboolean clientOK = ktrue;
    if (!(comCvars.cl_running && comCvars.cl_running->integer) && cl->state == CS_ACTIVE && svCvars.floodProtect->integer)
        clientOK = svs.time >= cl->nextReliableTime;
    // The time moves on even for a refused command. After commands at 0 and 500 ms, one at 1200 is
    // still refused, because the second moved the limit to 1500.
    cl->nextReliableTime = svs.time + 1000;

    char text[MAX_STRING_CHARS];
    K_strncpyz(text, s, sizeof(text));
    SV_ExecuteClientCommand(cl, text, clientOK);
    // A command refused by the flood limit is also marked as run, so a resent copy is skipped
    // instead of tried again.
    cl->lastClientCommand = seq;
    K_strncpyz(cl->lastClientCommandString, text, sizeof(cl->lastClientCommandString));
    return ktrue;
}

// ---- user commands ----

int SV_UsercmdKey(int checksumFeed, int messageAcknowledge, const char *acknowledgedCommand) {
    // The sender has to use the same three values; if one differs, the commands decode to
    // nonsense. The hash covers at most the first SV_USERCMD_KEY_CHARS characters of the command.
    return checksumFeed ^ messageAcknowledge ^ Com_HashKey(acknowledgedCommand, SV_USERCMD_KEY_CHARS);
}

void SV_ClientThink(client_s *cl, usercmd_s *cmd) {
    cl->lastUsercmd = *cmd;
    if (cl->state != CS_ACTIVE) return;
    GVM_ClientThink((int)(cl - svs.clients));
}

void SV_UserMove(client_s *cl, msg_s *msg, kboolean delta) {
    // A move without delta sets -1, so the next snapshot is not built on an earlier one.
    cl->deltaMessage = delta ? cl->messageAcknowledge : -1;

    const int cmdCount = MSG_ReadByte(msg);
    if (cmdCount < 1) {
        Com_PeerPrintf("cmdCount < 1\n");
        return;
    }
    if (cmdCount > MAX_PACKET_USERCMDS) {
        Com_PeerPrintf("cmdCount > MAX_PACKET_USERCMDS\n");
        return;
    }

    // Uses the acknowledgements just taken from this message's header, so those have to be stored
    // before the moves are decoded.
    const int key = SV_UsercmdKey(sv.checksumFeed, cl->messageAcknowledge,
                                  SV_AcknowledgedCommand(cl, cl->reliableAcknowledge));
    usercmd_s cmds[MAX_PACKET_USERCMDS];
    usercmd_s nullcmd{};
    // The first command is a delta from an all-zero one, and each later one from the command
    // before it, so they must be decoded in order.
    const usercmd_s *oldcmd = &nullcmd;
    for (int i = 0; i < cmdCount; i++) {
        MSG_ReadDeltaUsercmdKey(msg, key, oldcmd, &cmds[i]);
        if (svCvars.legacyFixForceSelect && svCvars.legacyFixForceSelect->integer &&
            (cmds[i].powerSelect > 17 || cmds[i].powerSelect == 1))
            cmds[i].powerSelect = 255;
        oldcmd = &cmds[i];
    }

    // only a message that was really sent can be acknowledged
    const int ack = cl->messageAcknowledge;
    // The lower bound keeps out frames whose ring entry has been reused. If PACKET_BACKUP were 32
    // and outSequence 100, acknowledgements 69 to 99 would count.
    if (ack < cl->netchan.outSequence && ack > cl->netchan.outSequence - PACKET_BACKUP)
        SV_SetFrameTimes(cl, &cl->frames[ack & PACKET_MASK], cl->frames[ack & PACKET_MASK].messageSent, svs.time);

    // On a pure server no move runs before the "cp" answer. An active client gets the gamestate
    // again; one still loading is simply left to go on.
    if (svCvars.pure->integer && !cl->pureAuthentic && !cl->gotCP) {
        if (cl->state == CS_ACTIVE) {
            Com_DPrintf("%s: didn't get cp command, resending gamestate\n", cl->name);
            SV_SendClientGameState(cl);
        }
        return;
    }

    if (cl->state == CS_PRIMED) SV_ClientEnterWorld(cl, &cmds[0]);

    // The block above has returned for clients without an answer, so those caught here did answer
    // and failed.
    if (svCvars.pure->integer && !cl->pureAuthentic) {
        SV_DropClient(cl, "Cannot validate pure client!");
        return;
    }

    if (cl->state != CS_ACTIVE) {
        cl->deltaMessage = -1;
        return;
    }
    // Packets may repeat older commands. If the last one run was at 100, a packet with 90, 100,
    // 110 and 120 runs just 110 and 120. SV_ClientThink moves the mark, so repeats within a packet
    // are skipped too.
    for (int i = 0; i < cmdCount; i++) {
        if (cmds[i].cmdTime > cmds[cmdCount - 1].cmdTime) continue;  // from before a map restart
        if (cmds[i].cmdTime <= cl->lastUsercmd.cmdTime) continue;    // already run
        SV_ClientThink(cl, &cmds[i]);
    }
}

// ---- the message ----

void SV_ExecuteClientMessage(client_s *cl, msg_s *msg) {
    svClientHeader_s header;
    SV_ReadClientHeader(msg, &header);
    SV_ExecuteClientMessageWithHeader(cl, msg, &header);
}

void SV_ExecuteClientMessageWithHeader(client_s *cl, msg_s *msg, const svClientHeader_s *given) {
    svClientHeader_s reread;
    const svClientHeader_s *header = given;
    // A header already decoded is not read again; the message is just moved to the position behind
    // it. Otherwise it is decoded here.
    if (given->current) {
        MSG_Bitstream(msg);
        msg->bitPos = given->bitPos;
        msg->readPos = given->readPos;
    } else {
        SV_ReadClientHeader(msg, &reread);
        header = &reread;
    }
    const int serverId = header->serverId;
    cl->messageAcknowledge = header->messageAcknowledge;
    if (cl->messageAcknowledge < 0) return;  // usually an ill-formed message

    const int reliableAcknowledge = header->reliableAcknowledge;
    // An acknowledgement outside the window of commands really sent is
    // illegible. Not above the sequence, it is at most 2^32 - 1 below it: the
    // distance fits an unsigned word.
    if (reliableAcknowledge > cl->reliableSequence ||
        (uint32_t)cl->reliableSequence - (uint32_t)reliableAcknowledge > MAX_RELIABLE_COMMANDS) {
        // Treating everything as acknowledged empties the window, so the overflow count in
        // SV_AddServerCommand starts again from zero. The rest of the message is not read.
        cl->reliableAcknowledge = cl->reliableSequence;
        return;
    }
    cl->reliableAcknowledge = reliableAcknowledge;

    if (serverId == sv.serverId) {
        if (cl->oldServerTime) {
            Com_DPrintf("%s acknowledged gamestate\n", cl->name);
            cl->oldServerTime = 0;
        }
    } else if (!cl->downloadName[0] && !strstr(cl->lastClientCommandString, "nextdl")) {
        // Ids from restartedServerId up to the current one come from before a map restart and need
        // no new gamestate. With 40 and 42, ids 40 and 41 are ignored, while 39 goes on to the
        // resend test.
        if (serverId >= sv.restartedServerId && serverId < sv.serverId) {
            Com_DPrintf("%s : ignoring pre map_restart / outdated client message\n", cl->name);
            return;
        }
        // Until a message later than the gamestate is acknowledged, it may still be on its way.
        // Sent as message 50, it is sent again at acknowledgement 51, not at 50.
        if (cl->gamestateMessageNum >= cl->messageAcknowledge) return;
        Com_DPrintf("%s : dropped gamestate, resending\n", cl->name);
        SV_SendClientGameState(cl);
        return;
    }

    // The state is tested again on each pass because a command that just ran may have dropped the
    // client.
    while (cl->state != CS_ZOMBIE && cl->state != CS_FREE) {
        const int c = MSG_ReadByte(msg);
        if (c == CLIENTOP_EOF || c == -1) return;
        if (c == CLIENTOP_CLIENTCOMMAND) {
            if (!SV_ClientCommand(cl, msg)) return;
            continue;
        }
        if (c == CLIENTOP_MOVE || c == CLIENTOP_MOVENODELTA) {
            // A move ends the message; anything after it is not read.
            SV_UserMove(cl, msg, c == CLIENTOP_MOVE);
            return;
        }
        Com_PeerPrintf("WARNING: bad command byte for client %i\n", (int)(cl - svs.clients));
        return;
    }
}
