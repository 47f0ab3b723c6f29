// The server's side of the sequenced channel: every message to a client gets
// an end marker and is scrambled before the netchan sends it; every message
// from a client is unscrambled once the netchan has put it together.
#include "network/msg.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

void SV_ScrambleBytes(byte *data, int start, int length, int key, const char *keyText) {
    if (!keyText) keyText = "";
    int index = 0;
    for (int i = start; i < length; i++) {
        if (!keyText[index]) index = 0;
        int c = (byte)keyText[index];
        if (c == '%') c = '.';
        if (c) index++;
        key ^= c << (i & 1);
        data[i] ^= (byte)key;
    }
}

// The reliable server command a client message acknowledges. The ring is
// indexed by the low bits, so any number the peer sends stays inside it.
const char *SV_AcknowledgedCommand(const client_s *client, int reliableAcknowledge) {
    return client->reliableCommands[reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
}

void SV_Netchan_Transmit(client_s *client, msg_s *msg) {
    MSG_WriteByte(msg, SERVEROP_EOF);
    if (msg->usedBytes > SV_SCRAMBLE_SERVER_HEADER - 1) {
        SV_ScrambleBytes(msg->data, SV_SCRAMBLE_SERVER_HEADER, msg->usedBytes,
                         client->challenge ^ client->netchan.outSequence, client->lastClientCommandString);
    }
    Netchan_Transmit(&client->netchan, msg->usedBytes, msg->data);
}

void SV_Netchan_TransmitNextFragment(netchan_s *chan) { Netchan_TransmitNextFragment(chan); }

kboolean SV_Netchan_Process(client_s *client, msg_s *msg) {
    if (!Netchan_Process(&client->netchan, msg)) return kfalse;

    const int readPos = msg->readPos, bitPos = msg->bitPos, rawMode = msg->rawMode;
    MSG_Bitstream(msg);
    const int serverId = MSG_ReadLong(msg);
    const int messageAcknowledge = MSG_ReadLong(msg);
    const int reliableAcknowledge = MSG_ReadLong(msg);
    msg->readPos = readPos;
    msg->bitPos = bitPos;
    msg->rawMode = rawMode;

    SV_ScrambleBytes(msg->data, readPos + SV_SCRAMBLE_CLIENT_HEADER, msg->usedBytes,
                     client->challenge ^ serverId ^ messageAcknowledge,
                     SV_AcknowledgedCommand(client, reliableAcknowledge));
    return ktrue;
}
