// The wire protocol of the sequenced game stream as both ends speak it: the
// operation bytes of server and client messages, snapshot flags, and the
// scrambling of message bytes. The server (sv_net_chan.cpp, sv_client_msg.cpp,
// sv_gamestate.cpp, sv_snapshot.cpp) and the headless test client use these
// and nothing else, so the two ends cannot drift apart.
//
// Choices (details both ends must agree on):
// - SERVEROP_SERVERCOMMAND is 5, the one free number between BASELINE (4) and
//   DOWNLOAD (6).
// - Scrambling replaces '%' in the key text by '.' (the string readers store
//   '%' as '.', so the two ends see the same text).
// - Scrambling shifts the key character left by 0 at even byte positions and
//   by 1 at odd positions.
// - The user-command key hashes the first 32 characters of the acknowledged
//   reliable server command (SV_USERCMD_KEY_CHARS).
#pragma once

#include "common/k_shared.h"

#define PROTOCOL_VERSION 26  // also the extension number of demo files (".dm_26")

// Operation bytes of server messages.
enum {
    SERVEROP_BAD = 0,
    SERVEROP_NOP = 1,
    SERVEROP_GAMESTATE = 2,
    SERVEROP_CONFIGSTRING = 3,
    SERVEROP_BASELINE = 4,
    SERVEROP_SERVERCOMMAND = 5,
    SERVEROP_DOWNLOAD = 6,
    SERVEROP_SNAPSHOT = 7,
    SERVEROP_SETGAME = 8,
    SERVEROP_MAPCHANGE = 9,
    SERVEROP_EOF = 10,
};

// Operation bytes of client messages.
enum {
    CLIENTOP_BAD = 0,
    CLIENTOP_NOP = 1,
    CLIENTOP_MOVE = 2,
    CLIENTOP_MOVENODELTA = 3,
    CLIENTOP_CLIENTCOMMAND = 4,
    CLIENTOP_EOF = 5,
};

// Snapshot flags byte.
enum {
    SNAPSHOTFLAG_RATE_DELAYED = 1,
    SNAPSHOTFLAG_NOT_ACTIVE = 2,
    SNAPSHOTFLAG_SERVERCOUNT = 4,  // toggled at every level start (svs.snapFlagServerBit)
};

#define MAX_PACKET_USERCMDS 32     // user commands in one client message
#define SV_USERCMD_KEY_CHARS 32    // characters of the acknowledged command in the user-command key
#define SV_SCRAMBLE_SERVER_HEADER 4   // unscrambled bytes opening a server message
#define SV_SCRAMBLE_CLIENT_HEADER 12  // unscrambled bytes opening a client message
#define ENTITYNUM_LIST_END 1023    // 10-bit end marker of a snapshot's entity list
#define GAMESTATE_MSGLEN 49152     // buffer of gamestates, map-change notices and snapshots

// XORs data[start..length-1] with the running key described above. The same
// call restores the bytes. An empty or null keyText leaves the key at its
// starting value (only its low byte is used).
void SV_ScrambleBytes(byte *data, int start, int length, int key, const char *keyText);
