// CRC-16/CCITT: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
#include "botlib/base/lib_local.h"

#include <array>

// Computes the checksum a byte at a time from a table built at compile time, one entry for each
// value of the top byte. CRC_ProcessString starts afresh, while CRC_ContinueProcessString carries
// on from the caller's value, so data fed in pieces gives the same result as in one call.
static constexpr std::array<unsigned short, 256> MakeTable() {
    std::array<unsigned short, 256> table{};
    for (int i = 0; i < 256; i++) {
        unsigned int crc = (unsigned int)i << 8;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = (unsigned short)(crc & 0xFFFF);
    }
    return table;
}

static constexpr std::array<unsigned short, 256> crctable = MakeTable();
static_assert(crctable[1] == 0x1021, "the table of polynomial 0x1021");

void CRC_Init(unsigned short *crcvalue) { *crcvalue = 0xFFFF; }

// The register's top byte XOR the data picks the entry: from 0xFFFF, byte 0xFF picks entry 0,
// which is 0, and leaves 0xFF00.
void CRC_ProcessByte(unsigned short *crcvalue, uint8_t data) {
    *crcvalue = (unsigned short)((*crcvalue << 8) ^ crctable[(*crcvalue >> 8) ^ data]);
}

unsigned short CRC_Value(unsigned short crcvalue) { return crcvalue; }

// A length of 0 or less returns the start value 0xFFFF.
unsigned short CRC_ProcessString(const unsigned char *data, int length) {
    unsigned short crc;
    CRC_Init(&crc);
    for (int i = 0; i < length; i++) CRC_ProcessByte(&crc, data[i]);
    return CRC_Value(crc);
}

void CRC_ContinueProcessString(unsigned short *crc, const char *data, int length) {
    for (int i = 0; i < length; i++) CRC_ProcessByte(crc, (uint8_t)data[i]);
}
