// Gamestates, map-change notices, the message head of reliable server
// commands, and downloads of referenced pk3 files in blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filesystem/files.h"
#include "network/msg.h"
#include "server/sv_clients.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

// ---- the message head ----

void SV_UpdateServerCommandsToClient(client_s *client, msg_s *msg) {
    // A bot that is being recorded has its own acknowledge counter in the demo state, so its
    // commands are counted from that one and not from the connection's.
    const kboolean recordedBot = client->demo.demorecording && client->demo.isBot;
    // Sending starts one past the last acknowledged command: with 5 acknowledged and a sequence of
    // 8, commands 6, 7 and 8 are written, and with 8 acknowledged none are. Until an
    // acknowledgement arrives, each new message repeats the same commands.
    const int from = (recordedBot ? client->demo.botReliableAcknowledge : client->reliableAcknowledge) + 1;
    for (int i = from; i <= client->reliableSequence; i++) {
        MSG_WriteByte(msg, SERVEROP_SERVERCOMMAND);
        MSG_WriteLong(msg, i);
        // The commands live in a ring indexed by the low bits of their number, which needs
        // MAX_RELIABLE_COMMANDS to be a power of two.
        MSG_WriteString(msg, client->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    client->reliableSent = client->reliableSequence;
}

// ---- gamestate ----

kboolean SV_CreateClientGameStateMessage(client_s *client, msg_s *msg) {
    // The order of the writes is the message format: the last client command, the pending reliable
    // commands, then the gamestate with its own sequence number.
    MSG_WriteLong(msg, client->lastClientCommand);
    SV_UpdateServerCommandsToClient(client, msg);
    MSG_WriteByte(msg, SERVEROP_GAMESTATE);
    MSG_WriteLong(msg, client->reliableSequence);
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        // Unset and empty strings are left out; the index written with each remaining string lets
        // the reader cope with the gaps.
        if (!sv.configstrings[i] || !sv.configstrings[i][0]) continue;
        MSG_WriteByte(msg, SERVEROP_CONFIGSTRING);
        MSG_WriteShort(msg, i);
        MSG_WriteBigString(msg, sv.configstrings[i]);
    }
    // Baselines are written as differences from an all-zero entity, so they depend on no earlier
    // message.
    entityState_s nullstate{};
    for (int i = 0; i < MAX_GENTITIES; i++) {
        const entityState_s *base = &sv.svEntities[i].baseline;
        // A baseline whose number is 0 counts as not set.
        if (!base->number) continue;
        MSG_WriteByte(msg, SERVEROP_BASELINE);
        MSG_WriteDeltaEntity(msg, &nullstate, base, ktrue);
    }
    // Ends the run of configstrings and baselines; the client's slot number and the checksum feed
    // follow it.
    MSG_WriteByte(msg, SERVEROP_EOF);
    MSG_WriteLong(msg, (int)(client - svs.clients));
    MSG_WriteLong(msg, sv.checksumFeed);
    MSG_WriteShort(msg, 0);
    // Overflow is looked at once, after all the writes, so the caller must test this result before
    // it sends the message.
    return !msg->overflowed;
}

// Sends the rest of an earlier fragmented message in one go, so a new message starts with no
// fragments pending. The state is tested on every pass, so the loop also ends if the slot becomes
// free. The which argument only labels the log line.
void SV_FlushOldFragments(client_s *client, int which) {
    while (client->state != CS_FREE && client->netchan.sendingFragments) {
        Com_Printf("[ZRN]SV_SendClientGameState() [%d] for %s, writing out old fragments\n", which, client->name);
        SV_Netchan_TransmitNextFragment(&client->netchan);
    }
}

void SV_SendClientGameState(client_s *client) {
    SV_FlushOldFragments(client, 2);
    Com_DPrintf("SV_SendClientGameState() for %s\n", client->name);
    Com_DPrintf("Going from CS_CONNECTED to CS_PRIMED for %s\n", client->name);
    // Other states are kept: a recorded bot that SV_SpawnServer has already made CS_ACTIVE gets
    // its gamestate without leaving the world.
    if (client->state == CS_CONNECTED) client->state = CS_PRIMED;
    client->pureAuthentic = kfalse;
    client->gotCP = kfalse;
    // Must be read after the flush and before the send below, while outSequence still stands where
    // this gamestate begins.
    client->gamestateMessageNum = client->netchan.outSequence;

    static byte msgBuffer[GAMESTATE_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
    if (!SV_CreateClientGameStateMessage(client, &msg)) {
        // sent cut short it would look whole to the client
        Com_Printf("WARNING: gamestate overflowed for %s\n", client->name);
        SV_DropClient(client, "gamestate overflow");
        return;
    }
    SV_SendMessageToClient(&msg, client);
}

// Uses the same head as a gamestate, so pending reliable commands travel with the notice.
// SV_SpawnServer calls this several times during one level change through SV_SendMapChange.
void SV_SendClientMapChange(client_s *client) {
    static byte msgBuffer[GAMESTATE_MSGLEN];
    msg_s msg;
    MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
    MSG_WriteLong(&msg, client->lastClientCommand);
    SV_UpdateServerCommandsToClient(client, &msg);
    MSG_WriteByte(&msg, SERVEROP_MAPCHANGE);
    SV_SendMessageToClient(&msg, client);
}

// ---- downloads ----

void SV_CloseDownload(client_s *cl) {
    // Can be called with no download open: a zero handle and null blocks are skipped. The block
    // counters keep their values until SV_OpenDownload zeroes them.
    if (cl->download) FS_FCloseFile(cl->download);
    cl->download = 0;
    cl->downloadName[0] = 0;
    for (int i = 0; i < MAX_DOWNLOAD_WINDOW; i++) {
        if (cl->downloadBlocks[i]) Z_Free(cl->downloadBlocks[i]);
        cl->downloadBlocks[i] = nullptr;
    }
}

// Only notes the requested name, after ending any download in progress. The file is looked up and
// opened by the next SV_WriteDownloadToClient, which sees a name without a handle.
void SV_BeginDownload_f(client_s *cl) {
    if (cl->state == CS_ACTIVE) return;
    SV_CloseDownload(cl);
    K_strncpyz(cl->downloadName, Cmd_Argv(1), sizeof(cl->downloadName));
}

// Acknowledgements must arrive strictly in order, and any other number drops the client. For a
// file of three blocks, 0 to 2 hold data and 3 is the empty end marker: acknowledging 0, 1 and 2
// moves downloadClientBlock to 3, and acknowledging 3 closes the download.
void SV_NextDownload_f(client_s *cl) {
    if (cl->state == CS_ACTIVE) return;
    const int block = atoi(Cmd_Argv(1));
    if (block != cl->downloadClientBlock) {
        SV_DropClient(cl, "broken download");
        return;
    }
    Com_DPrintf("clientDownload: %d : client acknowledge of block %d\n", (int)(cl - svs.clients), block);
    const int slot = block & (MAX_DOWNLOAD_WINDOW - 1);
    // only a block that was queued can be acknowledged
    if (block >= cl->downloadCurrentBlock || !cl->downloadName[0]) return;
    if (cl->downloadBlockSize[slot]) {
        cl->downloadClientBlock++;
        // An acknowledgement restarts the resend wait, so a slow but working transfer is not
        // repeated.
        cl->downloadSendTime = svs.time;
        return;
    }
    Com_Printf("clientDownload: %d : file \"%s\" completed\n", (int)(cl - svs.clients), cl->downloadName);
    SV_CloseDownload(cl);
}

void SV_StopDownload_f(client_s *cl) {
    if (cl->state == CS_ACTIVE) return;
    if (cl->downloadName[0])
        Com_DPrintf("clientDownload: %d : file \"%s\" aborted\n", (int)(cl - svs.clients), cl->downloadName);
    SV_CloseDownload(cl);
}

// Sends a full gamestate again, which also clears pureAuthentic and gotCP, so those start over
// after the download.
void SV_DoneDownload_f(client_s *cl) {
    if (cl->state == CS_ACTIVE) return;
    Com_DPrintf("clientDownload: %s Done\n", cl->name);
    SV_SendClientGameState(cl);
}

// The referenced pak whose name (without extension) the request names, as
// our own text; null when none is. The file opened is always ours, never the
// peer's spelling of it.
static kboolean SV_ReferencedPak(const char *request, char *pak, int pakSize) {
    const int len = (int)strlen(request);
    // The name needs at least one character before ".pk3", in either letter case, and may not
    // contain ".." anywhere.
    if (len <= 4 || K_stricmp(request + len - 4, ".pk3") || strstr(request, "..")) return kfalse;
    char stem[MAX_KPATH];
    // The size counts the terminator: "base/map.pk3" has 12 characters, so a size of 9 copies the
    // 8 of "base/map". A longer stem is cut to the buffer.
    K_strncpyz(stem, request, len - 4 + 1 < (int)sizeof(stem) ? len - 4 + 1 : (int)sizeof(stem));
    // This replaces the arguments that Cmd_Argv returns, so those of an earlier command are gone
    // afterwards. The request itself is unaffected, as it was copied into downloadName.
    Cmd_TokenizeStringIgnoreQuotes(FS_ReferencedPakNames());
    for (int i = 0; i < Cmd_Argc(); i++) {
        if (!FS_FilenameCompare(Cmd_Argv(i), stem)) {
            Com_sprintf(pak, pakSize, "%s.pk3", Cmd_Argv(i));
            return ktrue;
        }
    }
    return kfalse;
}

// A refusal looks like block 0 with a size of -1, where a real block 0 carries the file size, and
// the reason follows as text. Closing the download clears the name, so the refusal is written once
// and not with every message.
static void SV_RefuseDownload(client_s *cl, msg_s *msg, const char *text) {
    MSG_WriteByte(msg, SERVEROP_DOWNLOAD);
    MSG_WriteShort(msg, 0);
    MSG_WriteLong(msg, -1);
    char cut[MAX_STRING_CHARS];
    K_strncpyz(cut, text, sizeof(cut));
    MSG_WriteString(msg, cut);
    SV_CloseDownload(cl);
}

static kboolean SV_OpenDownload(client_s *cl, msg_s *msg) {
    const int num = (int)(cl - svs.clients);
    char pak[MAX_OSPATH];
    char stem[MAX_KPATH];
    // FS_ZellPak is given the name without its extension, so "base/pak0.pk3" is tested as
    // "base/pak0".
    K_strncpyz(stem, cl->downloadName, sizeof(stem));
    char *dot = strrchr(stem, '.');
    if (dot) *dot = 0;
    const kboolean referenced = SV_ReferencedPak(cl->downloadName, pak, sizeof(pak));
    const kboolean missionpack = referenced && FS_ZellPak(stem, "missionpack");
    const kboolean stock = referenced && (missionpack || FS_ZellPak(stem, "base"));

    // When any condition fails, the handle stays 0 and the code below picks the refusal text.
    if (svCvars.allowDownload->integer && referenced && !stock)
        cl->downloadSize = FS_SV_FOpenFileRead(pak, &cl->download);
    if (cl->download && cl->downloadSize >= 0) {
        Com_Printf("clientDownload: %d : beginning \"%s\"\n", num, cl->downloadName);
        cl->downloadCount = 0;
        cl->downloadClientBlock = 0;
        cl->downloadCurrentBlock = 0;
        cl->downloadXmitBlock = 0;
        cl->downloadEOF = kfalse;
        return ktrue;
    }

    const char *name = cl->downloadName;
    // The reasons are tested in this order, so an unreferenced file is reported as such even when
    // downloads are off.
    if (!referenced) {
        Com_Printf("clientDownload: %d : \"%s\" is not referenced and cannot be downloaded.\n", num, name);
        SV_RefuseDownload(cl, msg, va("File \"%s\" is not referenced and cannot be downloaded.", name));
    } else if (stock) {
        Com_Printf("clientDownload: %d : \"%s\" cannot download Zell pk3 files\n", num, name);
        if (missionpack)
            SV_RefuseDownload(cl, msg,
                              va("Cannot autodownload Crestfall file \"%s\"\nThe Crestfall mission pack can be "
                                 "found in your local game store.",
                                 name));
        else
            SV_RefuseDownload(cl, msg, va("Cannot autodownload Zell pk3 file \"%s\"", name));
    } else if (svCvars.allowDownload->integer) {
        Com_Printf("clientDownload: %d : \"%s\" file not found on server\n", num, name);
        SV_RefuseDownload(cl, msg, va("File \"%s\" not found on server for autodownloading.\n", name));
    } else {
        Com_Printf("clientDownload: %d : \"%s\" download disabled\n", num, name);
        if (svCvars.pure->integer)
            SV_RefuseDownload(cl, msg,
                              va("Could not download \"%s\" because autodownloading is disabled on the "
                                 "server.\n\nYou will need to get this file elsewhere before you can connect "
                                 "to this pure server.\n",
                                 name));
        else
            SV_RefuseDownload(cl, msg,
                              va("Could not download \"%s\" because autodownloading is disabled on the "
                                 "server.\n\nThe server you are connecting to is not a pure server, set "
                                 "autodownload to No in your settings and you might be able to join the game "
                                 "anyway.\n",
                                 name));
    }
    return kfalse;
}

void SV_WriteDownloadToClient(client_s *cl, msg_s *msg) {
    if (!cl->downloadName[0]) return;
    if (!cl->download && !SV_OpenDownload(cl, msg)) return;

    // Reads ahead until a full window of blocks is unacknowledged. Because of that limit, the
    // block that last used a slot has been acknowledged before its buffer is overwritten.
    while (cl->downloadCurrentBlock - cl->downloadClientBlock < MAX_DOWNLOAD_WINDOW &&
           cl->downloadCount != cl->downloadSize) {
        const int slot = cl->downloadCurrentBlock & (MAX_DOWNLOAD_WINDOW - 1);
        if (!cl->downloadBlocks[slot])
            cl->downloadBlocks[slot] = (unsigned char *)Z_Malloc(MAX_DOWNLOAD_BLKSIZE, TAG_DOWNLOAD, ktrue);
        int want = cl->downloadSize - cl->downloadCount;
        if (want > MAX_DOWNLOAD_BLKSIZE) want = MAX_DOWNLOAD_BLKSIZE;
        const int got = FS_Read(cl->downloadBlocks[slot], want, cl->download);
        if (got <= 0) {  // a read error ends the file with the blocks read so far
            cl->downloadCount = cl->downloadSize;
            break;
        }
        cl->downloadBlockSize[slot] = got;
        cl->downloadCount += got;
        cl->downloadCurrentBlock++;
    }

    // The end marker is a block of size 0 and needs a free place in the window, so it may have to
    // wait for an acknowledgement. An empty file has it as block 0, and downloadEOF keeps it from
    // being queued twice.
    if (cl->downloadCount == cl->downloadSize && !cl->downloadEOF &&
        cl->downloadCurrentBlock - cl->downloadClientBlock < MAX_DOWNLOAD_WINDOW) {
        cl->downloadBlockSize[cl->downloadCurrentBlock & (MAX_DOWNLOAD_WINDOW - 1)] = 0;
        cl->downloadCurrentBlock++;
        cl->downloadEOF = ktrue;
    }

    int rate = cl->rate;
    if (svCvars.maxRate->integer) {
        if (svCvars.maxRate->integer < 1000) Cvar_Set("sv_MaxRate", "1000");
        if (svCvars.maxRate->integer < rate) rate = svCvars.maxRate->integer;
    }
    // Gives one block more than the whole blocks that fit into the bytes allowed per snapshot. At
    // a rate of 10000 and 100 ms the allowance is 1000 bytes, and adding a block size before
    // dividing still yields at least one block.
    int blocks = rate ? (rate * cl->snapshotMsec / 1000 + MAX_DOWNLOAD_BLKSIZE) / MAX_DOWNLOAD_BLKSIZE : 1;
    if (blocks < 1) blocks = 1;

    while (blocks--) {
        if (cl->downloadClientBlock == cl->downloadCurrentBlock) return;  // nothing outstanding
        // Everything queued has been sent. If more than 1000 ms have passed since the last send or
        // acknowledgement, sending goes back to the first unacknowledged block: after a send at
        // 5000, that happens from 6001 on.
        if (cl->downloadXmitBlock == cl->downloadCurrentBlock) {
            if (svs.time - cl->downloadSendTime > 1000)
                cl->downloadXmitBlock = cl->downloadClientBlock;  // lost on the way: again
            else
                return;
        }
        const int slot = cl->downloadXmitBlock & (MAX_DOWNLOAD_WINDOW - 1);
        MSG_WriteByte(msg, SERVEROP_DOWNLOAD);
        MSG_WriteShort(msg, cl->downloadXmitBlock);
        // Only block 0 carries the total size, so a repeated block 0 carries it again.
        if (cl->downloadXmitBlock == 0) MSG_WriteLong(msg, cl->downloadSize);
        MSG_WriteShort(msg, cl->downloadBlockSize[slot]);
        if (cl->downloadBlockSize[slot]) MSG_WriteData(msg, cl->downloadBlocks[slot], cl->downloadBlockSize[slot]);
        Com_DPrintf("clientDownload: %d : writing block %d\n", (int)(cl - svs.clients), cl->downloadXmitBlock);
        cl->downloadXmitBlock++;
        cl->downloadSendTime = svs.time;
    }
}
