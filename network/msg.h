// Message buffers and bit streams, and the table-driven deltas of entity
// states, player states and user commands built on them.
//
// A msg_s lies over memory its caller owns; it owns nothing. It is in one of
// two modes:
// - out-of-band (raw) mode: values are plain little-endian bytes (packet
//   headers, connectionless text);
// - bit-packed mode: every value is a bit field; the bits below a whole byte
//   go raw into the stream (least significant first) and every whole byte,
//   least significant first, goes through the fixed Huffman code.
// Raw accesses also advance bitPos by 8 per byte, so a message switched to
// bit-packed mode with MSG_Bitstream continues at the next whole byte.
// In bit-packed mode usedBytes is (bitPos >> 3) + 1 after a write.
//
// Limits (writes): a write is dropped and `overflowed` set when fewer than 4
// bytes are free, or when its bits would reach the last byte position
// maxsize (a bit-packed 32-bit write can take up to 44 bits), so no byte at or
// past maxsize is ever written and usedBytes never passes maxsize. Callers
// test `overflowed`; there is no error.
// Limits (reads): a read past usedBytes returns the typed reader's "end"
// value; bits at or past maxsize read as 0, so no read leaves the buffer.
//
// A NYT code in a bit-packed byte decodes as 256, whose ninth bit lands in
// the next byte of the value (no correct peer sends it).
//
// Bad widths (outside -31..32, or a width other than 8/16/32 in raw mode;
// reads: above 32, "MSG_ReadBits: bad bits %i") are ERROR_DROP; only our own
// code chooses widths.
//
// Threading: one thread. The string readers return static buffers valid until
// the same reader runs again; the Huffman trees and field tables are global.
#pragma once

#include <cstdint>

#include "common/k_shared.h"
#include "network/net_records.h"

struct msg_s {
    int overflowAllowed;  // a caller's flag; nothing here reads it
    int overflowed;       // set by a write that did not fit
    int rawMode;          // 1 = out-of-band (raw bytes), 0 = bit-packed
    byte *data;           // the caller's buffer (not owned)
    int maxsize;          // buffer size in bytes
    int usedBytes;        // bytes in use
    int readPos;          // read position in bytes
    int bitPos;           // bit position of the bit-packed stream
};
typedef msg_s msg_t;

// kbitmask[n - 1] = 2^n - 1 for n = 1..32.
extern const int kbitmask[32];

// ---- set-up and mode ----
// The first MSG_Init or MSG_InitOOB of the process applies the override
// files (entity table, then player table; skipped while the filesystem is
// not started) and builds the fixed Huffman trees.
void MSG_Init(msg_s *msg, byte *data, int length);
void MSG_InitOOB(msg_s *msg, byte *data, int length);
void MSG_Clear(msg_s *msg);
// The mode switches are inline: every packet takes several.
inline void MSG_Bitstream(msg_s *msg) { msg->rawMode = 0; }
inline void MSG_BeginReading(msg_s *msg) {
    msg->readPos = 0;
    msg->bitPos = 0;
    msg->rawMode = 0;
}
inline void MSG_BeginReadingOOB(msg_s *msg) {
    msg->readPos = 0;
    msg->bitPos = 0;
    msg->rawMode = 1;
}
void MSG_initHuffman(void);
void MSG_shutdownHuffman(void);

// ---- bit fields ----
// bits 1..32 unsigned, -1..-31 two's complement (the reader sign-extends).
void MSG_WriteBits(msg_s *msg, int value, int bits);
int MSG_ReadBits(msg_s *msg, int bits);

// ---- typed writers ----
void MSG_WriteChar(msg_s *msg, int c);
void MSG_WriteByte(msg_s *msg, int c);
void MSG_WriteShort(msg_s *msg, int c);
void MSG_WriteLong(msg_s *msg, int c);
void MSG_WriteFloat(msg_s *msg, float f);
void MSG_WriteData(msg_s *msg, const void *data, int length);
void MSG_WriteAngle(msg_s *msg, float f);
void MSG_WriteAngle16(msg_s *msg, float f);
// Text of 1024 (big: 8192) characters or more is refused with a printed
// warning and sent as an empty string. A null string sends one NUL.
void MSG_WriteString(msg_s *msg, const char *s);
void MSG_WriteBigString(msg_s *msg, const char *s);

// ---- typed readers ("end" value when the read passes usedBytes) ----
int MSG_ReadChar(msg_s *msg);     // -128..127; end -1
int MSG_ReadByte(msg_s *msg);     // 0..255; end -1
int MSG_ReadShort(msg_s *msg);    // signed; end -1
int MSG_ReadLong(msg_s *msg);     // end -1
// count MSG_ReadLong reads in a row into out.
void MSG_ReadLongs(msg_s *msg, int *out, int count);
float MSG_ReadFloat(msg_s *msg);  // end -1.0
float MSG_ReadAngle16(msg_s *msg);  // degrees; end -360/65536
// Stores length bytes (0xFF for a byte past the end); returns the last value
// read (-1 when it was past the end).
int MSG_ReadData(msg_s *msg, void *buffer, int length);
// String readers stop at a NUL or at the end (neither stored), store every
// '%' as '.', and NUL-terminate. Each reads at most its buffer's size in bytes
// (1024, big 8192) and keeps one character less; the line reader also stops
// at a line feed.
char *MSG_ReadString(msg_s *msg);
char *MSG_ReadBigString(msg_s *msg);
char *MSG_ReadStringLine(msg_s *msg);

// ---- single-value deltas (bit-packed mode only) ----
void MSG_WriteDelta(msg_s *msg, int oldV, int newV, int bits);
int MSG_ReadDelta(msg_s *msg, int oldV, int bits);
void MSG_WriteDeltaFloat(msg_s *msg, float oldV, float newV);
float MSG_ReadDeltaFloat(msg_s *msg, float oldV);
void MSG_WriteDeltaKey(msg_s *msg, int key, int oldV, int newV, int bits);
int MSG_ReadDeltaKey(msg_s *msg, int key, int oldV, int bits);
void MSG_WriteDeltaKeyFloat(msg_s *msg, int key, float oldV, float newV);
float MSG_ReadDeltaKeyFloat(msg_s *msg, int key, float oldV);

// ---- table-driven deltas (msg_delta.cpp) ----

// One row of a delta field table. bits > 0: unsigned integer of that width;
// bits < 0: signed integer of |bits|; 0: float. Every field is one 32-bit
// word, and "changed" means the two words differ.
struct deltaField_s {
    const char *name;  // as the override files write it
    int offset;        // byte offset in entityState_s or playerState_s
    int bits;
};
typedef deltaField_s netField_t;

enum {
    GENTITYNUM_BITS = 10,  // entity numbers always travel in 10 bits
    FLOAT_INT_BITS = 13,   // integral floats -4096..4095 travel in 13 bits
    FLOAT_INT_BIAS = 1 << (FLOAT_INT_BITS - 1),
    EF_PILOTING = 0x100,   // eFlags bit that selects the pilot table
};
constexpr int MAX_GENTITIES = 1 << GENTITYNUM_BITS;  // entity numbers, the game's entity array

// The field tables, in wire order. Their widths are process-wide and may be
// changed once by the override files.
extern deltaField_s entityStateFields[];
extern deltaField_s playerStateFields[];
extern deltaField_s pilotPlayerStateFields[];
extern deltaField_s vehPlayerStateFields[];
extern const int numEntityStateFields;
extern const int numPlayerStateFields;
extern const int numPilotPlayerStateFields;
extern const int numVehPlayerStateFields;

// to == null removes from (when from exists); a null from with a to counts
// as an all-zero state. Writes nothing for an entity equal to from unless
// force is set. An entity number outside 0..1023 is
// ERROR_FATAL (the game module's data, never a peer's).
void MSG_WriteDeltaEntity(msg_s *msg, const entityState_s *from, const entityState_s *to,
                          kboolean force);
// The entity number has been read by the caller.
void MSG_ReadDeltaEntity(msg_s *msg, const entityState_s *from, entityState_s *to, int number);
// A null from counts as an all-zero player state.
void MSG_WriteDeltaPlayerstate(msg_s *msg, const playerState_s *from, const playerState_s *to,
                               kboolean isVehicle);
// Array elements are read as written: unsigned in their widths.
void MSG_ReadDeltaPlayerstate(msg_s *msg, const playerState_s *from, playerState_s *to,
                              kboolean isVehicle);
// The 8-bit time form is used only for a step of 0..255 ms forward (a step
// back in 8 bits would be read as a step forward); else the 32-bit form.
void MSG_WriteDeltaUsercmdKey(msg_s *msg, int key, const usercmd_s *from, const usercmd_s *to);
void MSG_ReadDeltaUsercmdKey(msg_s *msg, int key, const usercmd_s *from, usercmd_s *to);

// ---- override files (msg_overrides.cpp) ----
// Applies "ext_data/MP/netf_overrides.txt" to the entity table (psf false) or
// "ext_data/MP/psf_overrides.txt" to the player table (psf true).
void MSG_CheckNETFPSFOverrides(kboolean psf);
// Applies override text to the entity (psf false) or player table, first
// putting back the widths saved by an earlier application. fileName is used
// in warnings. A width MSG_WriteBits would refuse (outside -31..32) is warned
// about and ignored.
void MSG_ApplyFieldOverrides(kboolean psf, const char *text, int length, const char *fileName);
// Puts back the widths saved before the first override of a table.
void MSG_RestoreFieldWidths(kboolean psf);
