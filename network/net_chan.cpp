// The netchan: sequencing, drop counting, the kport and fragmenting.
#include "network/net_chan.h"

#include "common/common.h"
#include "network/msg.h"

#include <cstring>

// These stay null until Netchan_Init has run, which is why the code here tests the pointers before
// reading them.
cvar_s *showpackets;
cvar_s *showdrop;
cvar_s *net_kport;

static kboolean Netchan_Tracing(void) {
    return (showdrop && showdrop->integer) || (showpackets && showpackets->integer);
}

static kboolean Netchan_ShowPackets(void) { return showpackets && showpackets->integer; }

void Netchan_Init(int port) {
    // The header has 16 bits for this number, so the default is cut to fit: 70000 becomes 4464.
    port &= 0xFFFF;
    showpackets = Cvar_Get("showpackets", "0", CVAR_TEMP);
    showdrop = Cvar_Get("showdrop", "0", CVAR_TEMP);
    net_kport = Cvar_Get("net_kport", va("%i", port), CVAR_INIT);
}

// Wipes the whole channel, including a half-sent or half-reassembled message. Starting at 0 in and
// 1 out makes the peer's first packet, sequence 1, pass the late-packet test with a drop count of
// 0.
void Netchan_Setup(netsrc_t side, netchan_s *chan, netadr_s adr, int kport) {
    memset(chan, 0, sizeof(*chan));
    chan->side = side;
    chan->peer = adr;
    chan->kport = kport;
    chan->inSequence = 0;
    chan->outSequence = 1;
}

// The header every packet of a channel starts with.
static void Netchan_WriteHeader(const netchan_s *chan, msg_s *send, int sequence) {
    // The caller has already merged FRAGMENT_BIT into the sequence where it applies.
    MSG_WriteLong(send, sequence);
    // A client writes this process's number, not the channel's kport field.
    if (chan->side == NETSRC_CLIENT) MSG_WriteShort(send, net_kport ? net_kport->integer : 0);
}

// Each call sends one fragment from pendingBuffer, so the caller repeats it until sendingFragments
// clears. All fragments of a message share one sequence and differ by their start offset.
void Netchan_TransmitNextFragment(netchan_s *chan) {
    byte send_buf[MAX_PACKETLEN];
    msg_s send;
    MSG_InitOOB(&send, send_buf, sizeof(send_buf));

    // A message of 3000 bytes goes out as 1300, 1300 and 400. One of 2600 goes out as 1300, 1300
    // and 0, the empty one being needed because a full fragment always means that more follow.
    int fragmentLength = chan->pendingLength - chan->nextFragmentStart;
    if (fragmentLength > FRAGMENT_SIZE) fragmentLength = FRAGMENT_SIZE;
    if (fragmentLength < 0) fragmentLength = 0;

    Netchan_WriteHeader(chan, &send, chan->outSequence | FRAGMENT_BIT);
    MSG_WriteShort(&send, chan->nextFragmentStart);
    MSG_WriteShort(&send, fragmentLength);
    MSG_WriteData(&send, chan->pendingBuffer + chan->nextFragmentStart, fragmentLength);
    NET_SendPacket(chan->side, send.usedBytes, send.data, chan->peer);

    if (Netchan_ShowPackets())
        Com_Printf("%s send %4i : s=%i fragment=%i,%i\n", netsrcString[chan->side], send.usedBytes,
                   chan->outSequence - 1, chan->nextFragmentStart, fragmentLength);

    // Advanced only after the header and the data have used the old offset.
    chan->nextFragmentStart += fragmentLength;
    // A last fragment shorter than FRAGMENT_SIZE (possibly empty) tells the
    // far end the message is complete.
    if (chan->nextFragmentStart == chan->pendingLength && fragmentLength != FRAGMENT_SIZE) {
        // The sequence moves on only with the last fragment; moving it earlier would make the far
        // end start a new reassembly for each piece.
        chan->outSequence++;
        chan->sendingFragments = kfalse;
    }
}

void Netchan_Transmit(netchan_s *chan, int length, const byte *data) {
    // This stands ahead of the copy into pendingBuffer, which holds exactly MAX_MSGLEN bytes.
    if (length > MAX_MSGLEN) Com_Error(ERROR_DROP, "Netchan_Transmit: length = %i", length);
    if (length < 0) length = 0;
    // Call this with no fragments pending: the reset gives up the progress of a message that is
    // still being sent.
    chan->nextFragmentStart = 0;
    if (chan->sendingFragments) Com_Printf("[ZRN] Stomping Unsent Fragments %s\n", netsrcString[chan->side]);

    if (length >= FRAGMENT_SIZE) {
        chan->sendingFragments = ktrue;
        chan->pendingLength = length;
        // The whole message is copied because later calls send the rest, when the caller's data
        // may have changed.
        memcpy(chan->pendingBuffer, data, length);
        Netchan_TransmitNextFragment(chan);
        return;
    }

    byte send_buf[MAX_PACKETLEN];
    msg_s send;
    MSG_InitOOB(&send, send_buf, sizeof(send_buf));
    Netchan_WriteHeader(chan, &send, chan->outSequence);
    // Raised once the header is written, so the trace below subtracts 1 to show the sequence just
    // sent.
    chan->outSequence++;
    MSG_WriteData(&send, data, length);
    NET_SendPacket(chan->side, send.usedBytes, send.data, chan->peer);

    if (Netchan_ShowPackets())
        Com_Printf("%s send %4i : s=%i ack=%i\n", netsrcString[chan->side], send.usedBytes,
                   chan->outSequence - 1, chan->inSequence);
}

// Bytes of the header before the data: the sequence, and the kport on
// packets a server channel receives.
static int Netchan_HeaderLength(const netchan_s *chan) { return chan->side == NETSRC_SERVER ? 6 : 4; }

kboolean Netchan_Process(netchan_s *chan, msg_s *msg) {
    MSG_BeginReadingOOB(msg);
    // A packet shorter than its header is dropped before anything is read.
    if (msg->usedBytes < Netchan_HeaderLength(chan)) return kfalse;

    // The sequence is passed on with its fragment bit still set; Netchan_ProcessRead tests and
    // strips it.
    const int sequence = MSG_ReadLong(msg);
    if (chan->side == NETSRC_SERVER) MSG_ReadShort(msg);  // the server matched the client by it already
    return Netchan_ProcessRead(chan, msg, sequence);
}

kboolean Netchan_ProcessRead(netchan_s *chan, msg_s *msg, int sequence) {
    const int headerLength = Netchan_HeaderLength(chan);
    // Repeated from Netchan_Process because callers that read the header themselves enter here
    // directly.
    if (msg->usedBytes < headerLength) return kfalse;

    const kboolean fragmented = (sequence & FRAGMENT_BIT) != 0;
    int fragmentStart = 0, fragmentLength = 0;
    if (fragmented) {
        sequence &= ~FRAGMENT_BIT;
        // The two fragment words need 4 more bytes, so the shortest valid fragment is 10 bytes on
        // a server channel and 8 on a client one.
        if (msg->usedBytes < headerLength + 4) return kfalse;
        // The casts keep both values in 0..65535; offsets within a message can pass 32767, which a
        // signed short would show as negative.
        fragmentStart = (unsigned short)MSG_ReadShort(msg);
        fragmentLength = (unsigned short)MSG_ReadShort(msg);
    }

    if (Netchan_ShowPackets()) {
        if (fragmented)
            Com_Printf("%s recv %4i : s=%i fragment=%i,%i\n", netsrcString[chan->side], msg->usedBytes, sequence,
                       fragmentStart, fragmentLength);
        else
            Com_Printf("%s recv %4i : s=%i\n", netsrcString[chan->side], msg->usedBytes, sequence);
    }

    // Equality catches duplicates, while a smaller number is a packet overtaken by a newer one.
    if (sequence <= chan->inSequence) {
        if (Netchan_Tracing())
            Com_PeerPrintf("%s:Out of order packet %i at %i\n", NET_AdrToString(chan->peer), sequence,
                       chan->inSequence);
        return kfalse;
    }

    // With inSequence at 10, sequence 13 gives 2 missing packets, 11 and 12.
    chan->dropped = sequence - (chan->inSequence + 1);
    if (chan->dropped > 0 && Netchan_Tracing())
        Com_PeerPrintf("%s:Dropped %i packets at %i\n", NET_AdrToString(chan->peer), chan->dropped, sequence);

    if (!fragmented) {
        // Fragments leave inSequence alone: the remaining ones carry the same sequence and would
        // be refused as late if it moved.
        chan->inSequence = sequence;
        return ktrue;
    }

    // A different sequence abandons whatever was gathered for the previous message.
    if (sequence != chan->reassemblySequence) {
        chan->reassemblySequence = sequence;
        chan->fragmentLength = 0;
    }
    // Fragments are accepted strictly in order. With 1300 bytes gathered, a start of 2600 means
    // the middle piece is missing and is refused, as is a repeat of start 0.
    if (fragmentStart != chan->fragmentLength) {
        if (Netchan_Tracing()) Com_PeerPrintf("%s:Dropped a message fragment\n", NET_AdrToString(chan->peer));
        return kfalse;
    }
    // fragmentLength is the sender's claim, so it is held against both the bytes really left in
    // the packet and the room left in reassemblyBuffer before the copy.
    if (msg->readPos + fragmentLength > msg->usedBytes || chan->fragmentLength + fragmentLength > MAX_MSGLEN) {
        if (Netchan_Tracing()) Com_PeerPrintf("%s:illegal fragment length\n", NET_AdrToString(chan->peer));
        return kfalse;
    }
    memcpy(chan->reassemblyBuffer + chan->fragmentLength, msg->data + msg->readPos, fragmentLength);
    chan->fragmentLength += fragmentLength;

    if (fragmentLength == FRAGMENT_SIZE) return kfalse;  // more follow

    // The message is written back into msg's own buffer, whose size the caller chose; the 4 is for
    // the sequence in front.
    if (chan->fragmentLength + 4 > msg->maxsize) {
        Com_PeerPrintf("%s:fragmentLength %i > msg->maxsize\n", NET_AdrToString(chan->peer), chan->fragmentLength + 4);
        return kfalse;
    }
    // The whole message replaces the packet: its sequence, then the bytes,
    // with the reader placed behind the sequence.
    const uint32_t seq = (uint32_t)sequence;
    // Low byte first, as on the wire, with the fragment bit already cleared: 0x01020304 is stored
    // as 04 03 02 01.
    msg->data[0] = (byte)seq;
    msg->data[1] = (byte)(seq >> 8);
    msg->data[2] = (byte)(seq >> 16);
    msg->data[3] = (byte)(seq >> 24);
    memcpy(msg->data + 4, chan->reassemblyBuffer, chan->fragmentLength);
    // Must come before fragmentLength is cleared. No kport is put back, so the data starts at byte
    // 4 on server channels too.
    msg->usedBytes = chan->fragmentLength + 4;
    chan->fragmentLength = 0;
    // Byte and bit positions must agree: 4 bytes are 32 bits.
    msg->readPos = 4;
    msg->bitPos = 32;
    return ktrue;
}
