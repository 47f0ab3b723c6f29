// The server's side of the sequenced channel: every message to a client gets
// an end marker and is scrambled before the netchan sends it; every message
// from a client is unscrambled once the netchan has put it together.
#include <cstring>

#include "network/msg.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"

// XORs the key stream of bytes start.. (count of them) into out: the key
// changes by c << (i & 1) at byte i, c running through the key text ('%'
// read as '.'), and each byte takes the key's low byte.
static void SV_XorKeyStream(byte *out, int start, int count, int key, const char *keyText) {
    const byte *text = (const byte *)keyText;
    if (!*text) {  // the key never changes
        for (int i = 0; i < count; i++) out[i] ^= (byte)key;
        return;
    }
    const byte *at = text;
    int shift = start & 1;  // i & 1 of byte i
    for (int i = 0; i < count; i++, shift ^= 1) {
        if (!*at) at = text;
        const int c = *at == '%' ? '.' : *at;
        at++;
        key ^= c << shift;
        out[i] ^= (byte)key;
    }
}

// The low byte of the key repeats every 2 * lcm(L, 2) bytes for a key text
// of L characters (over lcm(L, 2) bytes it changes by a fixed value, over
// twice that by nothing), so one period is made byte by byte and XORed over
// the message. Kept apart from the short spans, which need none of its
// stack.
__attribute__((noinline)) static void SV_ScrambleLongSpan(byte *data, int start, int length, int key,
                                                          const char *keyText) {
    constexpr int kMaxPeriod = 512;
    // a text past kMaxPeriod / 4 characters has no period within reach: its
    // length past that does not matter
    const size_t textLen = strnlen(keyText, kMaxPeriod / 4 + 1);
    const int count = length - start;
    const int period = textLen > kMaxPeriod / 4 ? 0 : 2 * (textLen % 2 ? 2 * (int)textLen : (textLen ? (int)textLen : 2));
    if (!period || count <= period) {
        SV_XorKeyStream(data + start, start, count, key, keyText);
        return;
    }
    // whole periods, as many as fit, so the XOR runs over long spans
    byte stream[kMaxPeriod];
    memset(stream, 0, (size_t)period);
    SV_XorKeyStream(stream, start, period, key, keyText);
    const int span = kMaxPeriod / period * period;
    // doubling copies: a short period would otherwise take a copy per period
    for (int filled = period; filled < span; filled *= 2)
        memcpy(stream + filled, stream, (size_t)(span - filled < filled ? span - filled : filled));
    byte *out = data + start;
    for (int from = 0; from < count; from += span) {
        const int chunk = count - from < span ? count - from : span;
        for (int b = 0; b < chunk; b++) out[from + b] ^= stream[b];
    }
}

void SV_ScrambleBytes(byte *data, int start, int length, int key, const char *keyText) {
    if (!keyText) keyText = "";
    if (length <= start) return;
    // a short span (a client's user commands) costs less byte by byte than
    // the period's set-up
    constexpr int kShortSpan = 64;
    if (length - start <= kShortSpan)
        SV_XorKeyStream(data + start, start, length - start, key, keyText);
    else
        SV_ScrambleLongSpan(data, start, length, key, keyText);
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

void SV_ReadClientHeader(msg_s *msg, svClientHeader_s *header) {
    MSG_Bitstream(msg);
    int words[3];
    MSG_ReadLongs(msg, words, 3);
    header->serverId = words[0];
    header->messageAcknowledge = words[1];
    header->reliableAcknowledge = words[2];
    header->bitPos = msg->bitPos;
    header->readPos = msg->readPos;
    header->current = ktrue;
}

kboolean SV_Netchan_Process(client_s *client, msg_s *msg, int sequence, svClientHeader_s *header) {
    if (!Netchan_ProcessRead(&client->netchan, msg, sequence)) return kfalse;

    const int readPos = msg->readPos, bitPos = msg->bitPos, rawMode = msg->rawMode;
    SV_ReadClientHeader(msg, header);
    msg->readPos = readPos;
    msg->bitPos = bitPos;
    msg->rawMode = rawMode;

    const int scrambleStart = readPos + SV_SCRAMBLE_CLIENT_HEADER;
    // the words decode the same after the unscrambling when none of their
    // bits lies in a byte it changes
    header->current = header->bitPos <= 8 * scrambleStart || msg->usedBytes <= scrambleStart;
    SV_ScrambleBytes(msg->data, scrambleStart, msg->usedBytes,
                     client->challenge ^ header->serverId ^ header->messageAcknowledge,
                     SV_AcknowledgedCommand(client, header->reliableAcknowledge));
    return ktrue;
}
