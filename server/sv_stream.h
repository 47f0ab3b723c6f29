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
// ktrue when a whole message is ready (unscrambled) in msg.
kboolean SV_Netchan_Process(client_s *client, msg_s *msg);
// The reliable server command that an acknowledgement names (ring index by low bits).
const char *SV_AcknowledgedCommand(const client_s *client, int reliableAcknowledge);

// ---- client messages and reliable commands (sv_client_msg.cpp) ----
void SV_ExecuteClientMessage(client_s *cl, msg_s *msg);
void SV_ExecuteClientCommand(client_s *cl, const char *s, kboolean clientOK);
void SV_UserMove(client_s *cl, msg_s *msg, kboolean delta);
void SV_ClientThink(client_s *cl, usercmd_s *cmd);
void SV_AddServerCommand(client_s *client, const char *cmd);
// The user-command key of a message: checksum feed, acknowledged message and
// a hash of the acknowledged reliable server command.
int SV_UsercmdKey(int checksumFeed, int messageAcknowledge, const char *acknowledgedCommand);

// ---- gamestate, map change, downloads (sv_gamestate.cpp) ----
void SV_SendClientGameState(client_s *client);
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

// ---- snapshots (sv_snapshot.cpp) ----
void SV_SendClientMessages(void);
void SV_SendClientSnapshot(client_s *client);
void SV_SendMessageToClient(msg_s *msg, client_s *client);
void SV_AddEntitiesVisibleFromPoint(float origin[3], clientSnapshot_s *frame,
                                    snapshotEntityNumbers_s *eNums, kboolean portal);
int SV_QsortEntityNumbers(const void *a, const void *b);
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
// Tests: every visibility walk tests every entity for its view, sharing
// nothing between views (the plain path the shared views are compared with).
extern bool sv_snapshotFullWalks;

// ---- shared entity deltas (sv_snapshot_deltas.cpp) ----
#define SV_DELTA_BASELINE (-1)  // base of a delta: the entity's baseline (forced)
// The entity list of a snapshot: the entities of frame `to` against those of
// `from` (null: against their baselines), then the list end.
void SV_WriteSnapshotEntities(const clientSnapshot_s *from, const clientSnapshot_s *to, msg_s *msg);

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
