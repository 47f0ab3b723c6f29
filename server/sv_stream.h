// The client stream: the server netchan and its scrambling, client messages
// (acknowledgements, reliable client commands, user commands), reliable
// server commands, gamestates and downloads, snapshots and server-side demos.
//
// Peers: every number a client sends (acknowledgements, message numbers,
// delta frames, command sequences and counts, download block numbers, file
// names) is bounded before use; a bad one ends the message, is ignored or
// drops that client. Nothing here reaches Com_Error from a peer's input.
//
// Choices:
// - A reliableAcknowledge ahead of reliableSequence, or more than 128 behind
//   it, is illegible: it is set to reliableSequence and the message ends.
// - A messageAcknowledge at or ahead of the outgoing sequence is no delta
//   base and marks no frame acknowledged.
// - A user-info change refused by the change window keeps the previous user
//   info (a refused text would lack the server-set "ip").
// - A gamestate that does not fit its buffer is not sent; the client is
//   dropped with "gamestate overflow".
// - A demo write that fails stops the recording with a message.
// - A demo whose opening gamestate does not fit its buffer is not recorded; its file is removed.
// - A demo folder name shorter than 19 characters carries no time.
#pragma once

#include "server/server.h"

#define MAX_SNAPSHOT_ENTITIES 256  // entities of one snapshot; more are dropped

struct snapshotEntityNumbers_s {
    int numSnapshotEntities;
    int snapshotEntities[MAX_SNAPSHOT_ENTITIES];
};

// ---- server netchan (sv_net_chan.cpp) ----
void SV_Netchan_Transmit(client_s *client, msg_s *msg);
void SV_Netchan_TransmitNextFragment(netchan_s *chan);
// The three words that open a client message (bit-packed): the server id it
// was made for, the last server message and the last reliable server command
// it acknowledges; and the read position behind them.
struct svClientHeader_s {
    int serverId;
    int messageAcknowledge;
    int reliableAcknowledge;
    int bitPos, readPos;
    // kfalse when the words reach into bytes unscrambled since they were
    // read: they are to be read again
    kboolean current;
};
// Reads the words at the message's bit position, in bit-packed mode.
void SV_ReadClientHeader(msg_s *msg, svClientHeader_s *header);
// ktrue when a whole message is ready (unscrambled) in msg; header holds its
// opening words, read before the unscrambling (the key is made of them). The
// caller has read the packet's sequence (given as read) and kport, as
// Netchan_ProcessRead takes them.
kboolean SV_Netchan_Process(client_s *client, msg_s *msg, int sequence, svClientHeader_s *header);
// The reliable server command that an acknowledgement names. The ring is
// indexed by the low bits, so any number the peer sends stays inside it.
inline const char *SV_AcknowledgedCommand(const client_s *client, int reliableAcknowledge) {
    return client->reliableCommands[reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
}

// ---- client messages and reliable commands (sv_client_msg.cpp) ----
void SV_ExecuteClientMessage(client_s *cl, msg_s *msg);
// The same for a message whose opening words SV_Netchan_Process has read:
// they are not read twice while still current.
void SV_ExecuteClientMessageWithHeader(client_s *cl, msg_s *msg, const svClientHeader_s *header);
void SV_ExecuteClientCommand(client_s *cl, const char *s, kboolean clientOK);
void SV_UserMove(client_s *cl, msg_s *msg, kboolean delta);
void SV_ClientThink(client_s *cl, usercmd_s *cmd);
void SV_AddServerCommand(client_s *client, const char *cmd);
// The user-command key of a message: checksum feed, acknowledged message and
// a hash of the acknowledged reliable server command.
int SV_UsercmdKey(int checksumFeed, int messageAcknowledge, const char *acknowledgedCommand);

// ---- gamestate, map change, downloads (sv_gamestate.cpp) ----
void SV_SendClientGameState(client_s *client);
// Sends what is left of a fragmented message before a new one; `which` tells
// the caller in the message it prints.
void SV_FlushOldFragments(client_s *client, int which);
// ktrue when the gamestate fitted msg.
kboolean SV_CreateClientGameStateMessage(client_s *client, msg_s *msg);
void SV_SendClientMapChange(client_s *client);
void SV_UpdateServerCommandsToClient(client_s *client, msg_s *msg);
void SV_WriteDownloadToClient(client_s *cl, msg_s *msg);
// Ends a running download: closes its file, clears the name, frees the blocks.
void SV_CloseDownload(client_s *cl);
void SV_BeginDownload_f(client_s *cl);
void SV_NextDownload_f(client_s *cl);
void SV_StopDownload_f(client_s *cl);
void SV_DoneDownload_f(client_s *cl);

// ---- the send pass ----
// One send pass is one SV_SendClientMessages, or one snapshot sent outside
// it. Its record owns the generation and the caches every snapshot of the
// pass shares, each keyed on the generation: the visibility list and shared
// views (sv_visibility.cpp), the store of the entity states the ring names
// (sv_snapshot_store.cpp), and the coded deltas with their list memos
// (sv_snapshot_deltas.cpp). It is made with the ring and freed with it
// (svs.sendPass), and passed down to everything that builds a snapshot.
struct svVisibility_s;
struct svSnapshotStore_s;
struct svDeltaCache_s;
struct svSendPass_s {
    unsigned generation;  // of the pass under way; 0 before the first
    svVisibility_s *vis;
    svSnapshotStore_s *store;
    svDeltaCache_s *deltas;
};
// Begins a pass: a new generation, and states no frame can read any more are
// given up. Null while there is no ring.
svSendPass_s *SV_BeginSendPass(void);
svVisibility_s *SV_NewVisibility(void);  // null when out of memory
void SV_FreeVisibility(svVisibility_s *vis);
svDeltaCache_s *SV_NewDeltaCache(void);  // null when out of memory
void SV_FreeDeltaCache(svDeltaCache_s *cache);
// Appends entities (numbers whose records hold that number) to the ring at
// svs.nextSnapshotEntities as entries of frame, storing each state at its
// first use in the pass.
void SV_AppendSnapshotEntities(svSendPass_s *pass, clientSnapshot_s *frame, const int *numbers, int count);
// Notes the entries of one of client's frames, just built in the pass: the
// store keeps the states they name while the frame can be a delta base.
void SV_NoteFrameEntities(svSendPass_s *pass, const client_s *client, const clientSnapshot_s *frame);

// ---- snapshots (sv_snapshot.cpp; visibility in sv_visibility.cpp) ----
void SV_SendClientMessages(void);
// A snapshot outside the send pass (a pass of its own).
void SV_SendClientSnapshot(client_s *client);
void SV_SendMessageToClient(msg_s *msg, client_s *client);
// The entities the view from origin sends, added to eNums (and marked); the
// frame gets the view's area bits. Views of one area and cluster share the
// entities whose sending does not depend on the viewer where the pass allows.
// True when the numbers added are known to be strictly ascending (a shared
// view's merge); false when the caller must check.
bool SV_AddEntitiesVisibleFromPoint(svSendPass_s *pass, float origin[3], clientSnapshot_s *frame,
                                    snapshotEntityNumbers_s *eNums);
// The same with every entity tested for the view: the plain path the shared
// views are compared with.
bool SV_AddEntitiesVisibleFromPointPlain(svSendPass_s *pass, float origin[3], clientSnapshot_s *frame,
                                         snapshotEntityNumbers_s *eNums);
// The entities a client's snapshot in the pass would hold, chosen by the
// plain walk from the game's player state (tests compare the pass with it).
void SV_ChooseSnapshotEntitiesPlain(svSendPass_s *pass, const client_s *client, snapshotEntityNumbers_s *eNums);
int SV_QsortEntityNumbers(const void *a, const void *b);
// Marks entity `number` as in the snapshot being built.
void SV_MarkSnapshotEntity(svSendPass_s *pass, int number);
// Milliseconds until the next message after one of msgLength bytes at the client's rate.
// The rate estimate counts at most SV_RATE_MAX_LENGTH bytes of a message and
// SV_RATE_PACKET_OVERHEAD bytes for its packet's headers.
#define SV_RATE_MAX_LENGTH 1500
#define SV_RATE_PACKET_OVERHEAD 48
int SV_RateMsec(client_s *client, int msgLength);
// Watches the snapshot path (tests): built after each frame is built,
// listStart and listEnd around each entity list written into a message.
struct snapshotWatch_s {
    void (*built)(const client_s *client, const clientSnapshot_s *frame);
    void (*listStart)(const msg_s *msg);
    void (*listEnd)(const client_s *client, const clientSnapshot_s *from, const clientSnapshot_s *to,
                    const msg_s *msg);
};
extern snapshotWatch_s *sv_snapshotWatch;  // null: nothing watches

// ---- shared entity deltas (sv_snapshot_deltas.cpp) ----
#define SV_DELTA_BASELINE (-1)  // base of a delta: the entity's baseline (forced)
// The entity list of a snapshot: the entities of frame `to` against those of
// `from` (null: against their baselines), then the list end.
void SV_WriteSnapshotEntities(svSendPass_s *pass, const clientSnapshot_s *from, const clientSnapshot_s *to,
                               msg_s *msg);

// ---- server-side demos (sv_demo.cpp) ----
void SV_Record_f(void);      // "svrecord"
void SV_StopRecord_f(void);  // "svstoprecord"
void SV_RecordDemo(client_s *cl, char *demoName);
void SV_AutoRecordDemo(client_s *cl);
void SV_BeginAutoRecordDemos(void);
void SV_StopAutoRecordDemos(void);
void SV_StopRecordDemo(client_s *cl);
void SV_WriteDemoMessage(client_s *cl, msg_s *msg, int headerBytes);
void SV_DemoFilename(char *buf, int bufSize);
int SV_FindLeafFolders(const char *baseFolder, char *result, int maxResults);
int SV_DemoFolderTimeComparator(const void *arg1, const void *arg2);
