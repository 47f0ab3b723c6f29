// The byte reader and writer every file format goes through.
//
// Byte order: little-endian on disk and in every buffer, whatever the host;
// floats are their IEEE-754 bit patterns as 32-bit words.
// Ownership: a ByteReader reads caller memory and a ByteWriter writes into
// caller memory; neither allocates, frees or keeps anything, and both live no
// longer than the bytes they point at.
// Failure: sticky. A read that would pass the end, a count or range that does
// not fit, or a caller's own Fail() marks the reader failed: that read and
// every later one returns zeros (copies write zeros), nothing advances, and
// Ok() stays false. A loader reads a group of fields and tests Ok() once,
// then prints its own message. A writer that runs out of room fails the same
// way and writes nothing more; a writer over no memory only counts, so one
// field list both sizes a buffer and fills it.
//
// A record's fields are listed once, as a template over the direction:
//     template <typename Io, typename R> void PointFields(Io &io, R &p) {
//         io.Field(p.x); io.Field(p.y); io.Field(p.flags);
//     }
// ByteReader::Field stores into the record, ByteWriter::Field stores from
// it, so a save and its load cannot drift apart.
//
// Already-checked spans: a format whose images pass one checked pass at
// load (every offset and count through a ByteReader) and are then read on
// hot paths uses the unchecked Bytes_Load* / Bytes_Store* below: a plain
// inline little-endian access with no bounds and no failure state. They are
// only for bytes such a pass has validated; anything else goes through
// ByteReader.
//
// Threading: none; a reader or writer belongs to the code that made it.
#pragma once

#include "common/k_shared.h"

#include <cstring>
#include <type_traits>

inline uint16_t Bytes_LoadU16(const byte *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t Bytes_LoadU24(const byte *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }
inline uint32_t Bytes_LoadU32(const byte *p) { return Bytes_LoadU24(p) | (uint32_t)p[3] << 24; }
inline int32_t Bytes_LoadI32(const byte *p) { return (int32_t)Bytes_LoadU32(p); }
inline float Bytes_LoadF32(const byte *p) {
    const uint32_t bits = Bytes_LoadU32(p);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}
inline void Bytes_StoreU16(byte *p, uint16_t v) {
    p[0] = (byte)v;
    p[1] = (byte)(v >> 8);
}
inline void Bytes_StoreU32(byte *p, uint32_t v) {
    Bytes_StoreU16(p, (uint16_t)v);
    Bytes_StoreU16(p + 2, (uint16_t)(v >> 16));
}
inline void Bytes_StoreF32(byte *p, float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    Bytes_StoreU32(p, bits);
}

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void *data, int length);

    bool Ok() const { return !failed; }
    void Fail() { failed = true; }
    int Offset() const { return pos; }
    int Length() const { return length; }
    int Remaining() const { return failed ? 0 : length - pos; }
    const byte *Data() const { return data; }

    uint8_t U8();
    uint16_t U16();
    int16_t I16() { return (int16_t)U16(); }
    uint32_t U32();
    int32_t I32() { return (int32_t)U32(); }
    float F32();

    // Copies n bytes out (zeros on failure); false when they are not there.
    bool Bytes(void *out, int n);
    // The next n bytes in place, skipped over; null when they are not there.
    const byte *Take(int n);
    bool Skip(int n) {
        Take(n);
        return Ok();
    }
    // Moves to an absolute offset inside the span (the end included).
    bool Seek(int offset);

    // A reader over [offset, offset + length) of this span, measured from its
    // start; a range with a negative part or past the end (however the sum
    // wraps) gives a failed reader. This reader is left as it was.
    ByteReader Range(int64_t offset, int64_t length) const;
    // True when count records of recordSize bytes can still follow; a
    // negative count or one whose size passes the end fails the reader.
    bool CountFits(int64_t count, int recordSize);

    // The field-list direction: stores what is read into the field.
    template <typename T> void Field(T &v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "fields are numbers");
        if constexpr (std::is_same_v<T, float>) {
            v = F32();
        } else if constexpr (sizeof(T) == 1) {
            v = (T)U8();
        } else if constexpr (sizeof(T) == 2) {
            v = (T)U16();
        } else {
            static_assert(sizeof(T) == 4, "fields are 8, 16 or 32 bits");
            v = (T)U32();
        }
    }
    template <typename T, size_t N> void Field(T (&a)[N]) {
        for (size_t i = 0; i < N; i++) Field(a[i]);
    }
    void FieldBytes(void *p, int n) { Bytes(p, n); }
    // Bytes the file holds but the record does not (padding, a stored
    // pointer): skipped here, written as zeros.
    void FieldZeros(int n) { Skip(n); }

private:
    const byte *data = nullptr;
    int length = 0;
    int pos = 0;
    bool failed = false;
};

class ByteWriter {
public:
    // A writer over capacity bytes at data; with no data it only counts.
    ByteWriter(void *data, int capacity);
    ByteWriter() : ByteWriter(nullptr, 0) {}

    bool Ok() const { return !failed; }
    void Fail() { failed = true; }
    // Bytes written (or counted) so far.
    int Offset() const { return pos; }
    bool Counting() const { return data == nullptr; }

    void U8(uint8_t v);
    void U16(uint16_t v);
    void I16(int16_t v) { U16((uint16_t)v); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32((uint32_t)v); }
    void F32(float v);
    void Bytes(const void *p, int n);
    void Zeros(int n);

    template <typename T> void Field(const T &v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "fields are numbers");
        if constexpr (std::is_same_v<T, float>) {
            F32(v);
        } else if constexpr (sizeof(T) == 1) {
            U8((uint8_t)v);
        } else if constexpr (sizeof(T) == 2) {
            U16((uint16_t)v);
        } else {
            static_assert(sizeof(T) == 4, "fields are 8, 16 or 32 bits");
            U32((uint32_t)v);
        }
    }
    template <typename T, size_t N> void Field(const T (&a)[N]) {
        for (size_t i = 0; i < N; i++) Field(a[i]);
    }
    void FieldBytes(const void *p, int n) { Bytes(p, n); }
    void FieldZeros(int n) { Zeros(n); }

private:
    byte *Room(int n);  // null when counting or out of room (then failed)

    byte *data;
    int capacity;
    int pos = 0;
    bool failed = false;
};
