// The byte reader and writer (com_bytes.h): bounds-checked little-endian
// fields with a sticky failure.
#include "common/com_bytes.h"

ByteReader::ByteReader(const void *data_, int length_)
    : data(static_cast<const byte *>(data_)), length(length_ > 0 && data_ ? length_ : 0) {
    // Null data with length 0 is a valid empty reader; a negative length, or null data with a
    // positive one, starts out failed.
    if (length_ < 0 || (!data_ && length_ > 0)) failed = true;
}

const byte *ByteReader::Take(int n) {
    // Comparing n with what is left, not pos + n with length, cannot overflow: at pos 8 of 10,
    // Take(4) fails and pos stays 8.
    if (failed || n < 0 || n > length - pos) {
        failed = true;
        return nullptr;
    }
    const byte *p = data + pos;
    pos += n;
    // A successful empty take also returns null, so only Ok() tells it from a failure.
    return n ? p : nullptr;
}

uint8_t ByteReader::U8() {
    const byte *p = Take(1);
    return p ? p[0] : 0;
}

uint16_t ByteReader::U16() {
    const byte *p = Take(2);
    return p ? Bytes_LoadU16(p) : 0;
}

uint32_t ByteReader::U32() {
    const byte *p = Take(4);
    return p ? Bytes_LoadU32(p) : 0;
}

float ByteReader::F32() {
    const byte *p = Take(4);
    return p ? Bytes_LoadF32(p) : 0.0f;
}

bool ByteReader::Bytes(void *out, int n) {
    const byte *p = Take(n);
    // Settles n == 0, where a null p is no error, and keeps a negative n from the size_t casts
    // below.
    if (n <= 0) return n == 0 && !failed;
    if (p) {
        memcpy(out, p, (size_t)n);
        return true;
    }
    if (out) memset(out, 0, (size_t)n);
    return false;
}

bool ByteReader::Seek(int offset) {
    if (failed || offset < 0 || offset > length) {
        failed = true;
        return false;
    }
    pos = offset;
    return true;
}

ByteReader ByteReader::Range(int64_t offset, int64_t len) const {
    ByteReader r;
    // The subtraction runs only once offset is known to lie within length, so huge 64-bit values
    // cannot wrap.
    if (failed || offset < 0 || len < 0 || offset > length || len > length - offset) {
        r.failed = true;
        return r;
    }
    r.data = data + offset;
    r.length = (int)len;
    return r;
}

bool ByteReader::CountFits(int64_t count, int recordSize) {
    if (failed || count < 0 || recordSize < 0 ||
        (recordSize > 0 && count > (int64_t)(length - pos) / recordSize)) {
        failed = true;
        return false;
    }
    return true;
}

ByteWriter::ByteWriter(void *data_, int capacity_)
    : data(static_cast<byte *>(data_)), capacity(data_ && capacity_ > 0 ? capacity_ : 0) {}

byte *ByteWriter::Room(int n) {
    if (failed) return nullptr;
    // Counting has no capacity, but pos must still fit an int.
    if (n < 0 || (data && n > capacity - pos) || (!data && n > INT32_MAX - pos)) {
        failed = true;
        return nullptr;
    }
    // While counting, pos advances although the result is null, so callers skip the store and the
    // size stays right.
    byte *p = data ? data + pos : nullptr;
    pos += n;
    return p;
}

void ByteWriter::U8(uint8_t v) {
    if (byte *p = Room(1)) p[0] = v;
}

void ByteWriter::U16(uint16_t v) {
    if (byte *p = Room(2)) Bytes_StoreU16(p, v);
}

void ByteWriter::U32(uint32_t v) {
    if (byte *p = Room(4)) Bytes_StoreU32(p, v);
}

void ByteWriter::F32(float v) {
    if (byte *p = Room(4)) Bytes_StoreF32(p, v);
}

void ByteWriter::Bytes(const void *src, int n) {
    byte *p = Room(n);
    if (p && n) memcpy(p, src, (size_t)n);
}

void ByteWriter::Zeros(int n) {
    byte *p = Room(n);
    if (p && n) memset(p, 0, (size_t)n);
}
