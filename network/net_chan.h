// The netchan: one sequenced, unreliable channel to a peer. Every packet
// carries a 32-bit sequence; late packets are dropped, gaps counted, and
// messages of FRAGMENT_SIZE bytes or more travel as fragments that are put
// together again at the far end. A client channel also carries `net_kport`,
// so a server can tell clients behind one address apart.
//
// Packet header (little-endian, written and read in out-of-band mode):
//   sequence     int32   bit 31 set on a fragment, bits 0..30 the sequence
//   kport        uint16  only on packets sent by a NETSRC_CLIENT channel
//   frag start   uint16  fragments only
//   frag length  uint16  fragments only
//   data         the rest
//
// Threading: one thread. Peers: a packet that is late, duplicated, cut short
// or malformed is dropped with a kfalse result (and at most a trace line);
// only our own oversize send raises an error.
#pragma once

#include "network/net_ip.h"

struct cvar_s;
struct msg_s;

#define MAX_MSGLEN 0xC000     // largest message a channel carries
#define FRAGMENT_SIZE 1300    // messages this long or longer are fragmented
#define FRAGMENT_BIT (1 << 31)

struct netchan_s {
    netsrc_t side;               // side of this end
    int dropped;                 // packets missing before the last one accepted
    netadr_s peer;               // remote address
    int kport;                   // the peer's port-translation number, as set up
    int inSequence;              // highest accepted unfragmented sequence
    int outSequence;             // sequence of the next message to send, starts at 1

    // the words of both buffers ahead of the buffers, on the channel's first lines
    kboolean sendingFragments;   // a fragmented message is still being sent
    int nextFragmentStart;       // offset of the next fragment to send
    int pendingLength;           // length of the message being sent
    int reassemblySequence;      // sequence of the message being reassembled
    int fragmentLength;          // bytes reassembled so far

    byte reassemblyBuffer[MAX_MSGLEN];
    byte pendingBuffer[MAX_MSGLEN];
};
typedef netchan_s netchan_t;

extern cvar_s *showpackets;  // trace every packet sent and received
extern cvar_s *showdrop;     // trace late and lost packets
extern cvar_s *net_kport;    // this process's port-translation number

// Creates the netchan cvars; port (low 16 bits) is the default of net_kport.
void Netchan_Init(int port);
void Netchan_Setup(netsrc_t side, netchan_s *chan, netadr_s adr, int kport);
// Sends a message of at most MAX_MSGLEN bytes (more is ERROR_DROP): one
// packet, or the first fragment of several.
void Netchan_Transmit(netchan_s *chan, int length, const byte *data);
// Sends the next fragment while chan->sendingFragments is set.
void Netchan_TransmitNextFragment(netchan_s *chan);
// Checks and strips the header of a received packet; ktrue when a whole
// message is ready in msg, to be read from msg->readPos on.
kboolean Netchan_Process(netchan_s *chan, msg_s *msg);
// The same for a packet whose header the caller has read already, as
// Netchan_Process reads it: from the start in out-of-band mode, the sequence
// (given here as read) and on a server channel the kport, with msg's reader
// left behind them.
kboolean Netchan_ProcessRead(netchan_s *chan, msg_s *msg, int sequence);
