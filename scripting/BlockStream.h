// Compiled scripts (".KSB"): the image format, the blocks and members one
// image becomes, and the read cursor over an image.
//
// Image: "KSB" and a NUL, the float32 version 1.57, then blocks back to back
// until the end of the image. Block: int32 ID, int32 member count, uint8
// flags, then the members. Member: int32 type, int32 data size, the data.
// All little-endian with no padding, so most fields sit at odd offsets: the
// reader takes every field through the common byte reader, which checks each
// length against the image before it reads.
//
// Ownership: a stream only points into its image (the script cache owns it).
// Every member read gets its own copy of its data, so blocks outlive the
// stream. A block owns its members; a member owns its data.
// Threading: one thread.
#pragma once

#include "common/k_shared.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Block IDs and member types share one numbering.
enum {
    MEMBER_CHAR = 3,
    MEMBER_STRING = 4,
    MEMBER_INT = 5,
    MEMBER_FLOAT = 6,
    MEMBER_IDENTIFIER = 7,
    MEMBER_VECTOR = 14,  // marker (data: the float 14.0), then x, y, z
    MEMBER_GREATER = 15,
    MEMBER_LESS = 16,
    MEMBER_EQUAL = 17,
    MEMBER_NOT_EQUAL = 18,
    BLOCK_AFFECT = 19,
    BLOCK_SOUND = 20,
    BLOCK_MOVE = 21,
    BLOCK_ROTATE = 22,
    BLOCK_WAIT = 23,
    BLOCK_END = 25,
    BLOCK_SET = 26,
    BLOCK_LOOP = 27,
    BLOCK_PRINT = 29,
    BLOCK_USE = 30,
    BLOCK_FLUSH = 31,
    BLOCK_RUN = 32,
    BLOCK_KILL = 33,
    BLOCK_REMOVE = 34,
    BLOCK_CAMERA = 35,
    MEMBER_GET = 36,     // marker, then the value type (float) and the name
    MEMBER_RANDOM = 37,  // marker, then the low and high bounds (floats)
    BLOCK_IF = 38,
    BLOCK_ELSE = 39,
    BLOCK_TASK = 41,
    BLOCK_DO = 42,
    BLOCK_DECLARE = 43,
    BLOCK_FREE = 44,
    BLOCK_SIGNAL = 46,
    BLOCK_WAITSIGNAL = 47,
    BLOCK_PLAY = 48,
    MEMBER_TAG = 49,  // marker, then the tag name and the lookup type
    AFFECT_INSERT = 55,
    AFFECT_FLUSH = 56,
    CAMERA_PAN = 57,
    CAMERA_ZOOM = 58,
    CAMERA_MOVE = 59,
    CAMERA_FADE = 60,
    CAMERA_PATH = 61,
    CAMERA_ENABLE = 62,
    CAMERA_DISABLE = 63,
    CAMERA_SHAKE = 64,
    CAMERA_ROLL = 65,
    CAMERA_TRACK = 66,
    CAMERA_DISTANCE = 67,
    CAMERA_FOLLOW = 68,
};

#define KSB_HEADER_SIZE 8
#define KSB_VERSION_BITS 0x3FC8F5C3u  // the float 1.57, compared bit for bit
#define KSB_BLOCK_HEADER_SIZE 9
#define KSB_MEMBER_HEADER_SIZE 8
// A MEMBER_RANDOM always takes 12 bytes of the image and reads as this
// value (2^24), which the task manager takes for "not yet rolled".
#define KSB_RANDOM_SIZE 12
#define KSB_RANDOM_UNROLLED 16777216.0f

// Save chunk writer (the callback table's save slot): chunk tag, data, bytes.
typedef int (*skarnSaveAppend_t)(unsigned int chunk, const void *data, int length);

// One typed parameter of a block. The record is zone memory (TAG_SKARN4,
// zero-filled), its data SKARN_Malloc memory. The data is always followed by
// one NUL byte that its size does not count, so a text member whose stored
// data lacks its terminator still ends within its allocation.
class CBlockMember {
public:
    CBlockMember();
    ~CBlockMember();
    static void *operator new(size_t size);
    static void operator delete(void *ptr);

    void Free();
    void SetID(int id) { m_id = id; }
    int GetID() const { return m_id; }
    int GetSize() const { return m_size; }
    void *GetData() const { return m_data; }
    void GetInfo(int *id, int *size, void **data) const;

    void SetData(const char *text);
    void SetData(const vec3_t value);
    void SetData(const void *data, int size);

    // Typed reads of the data. A member of fewer than 4 bytes is not a
    // number: the numeric getters return false and leave the output alone.
    bool GetFloat(float *out) const;
    bool GetInt(int *out) const;
    // The data as a terminated text ("" without data).
    const char *GetText() const { return m_data ? (const char *)m_data : ""; }
    bool IsText() const { return m_id == MEMBER_CHAR || m_id == MEMBER_STRING || m_id == MEMBER_IDENTIFIER; }

    // Reads one member record at *position of the image (bounded by
    // length); 1 and the position advanced, or 0 with nothing changed.
    int ReadMember(const byte *image, int length, int *position);
    // Writes type, size and data; 1, or 0 when a write failed.
    int WriteMember(FILE *out) const;
    CBlockMember *Duplicate() const;

private:
    void Allocate(int size);
    int m_id;
    int m_size;
    byte *m_data;
};

// One script command: its ID, flags and members, in order. Bit 0 of the
// flags marks an if block that has an else part.
class CBlock {
public:
    CBlock() : m_id(0), m_flags(0) {}
    ~CBlock() { Free(); }
    CBlock(const CBlock &) = delete;
    CBlock &operator=(const CBlock &) = delete;

    int Init() { m_id = 0; m_flags = 0; return 1; }
    int Create(int id) { m_id = id; m_flags = 0; return 1; }
    int Free();

    int Write(int memberType, const char *text);
    int Write(int memberType, int value);
    int Write(int memberType, float value);
    int Write(int memberType, const vec3_t value);
    int Write(CBlockMember *member) { return AddMember(member); }
    int AddMember(CBlockMember *member);

    CBlockMember *GetMember(int index) const;
    void *GetMemberData(int index) const;
    int GetNumMembers() const { return (int)m_members.size(); }
    CBlock *Duplicate() const;

    int GetBlockID() const { return m_id; }
    void SetBlockID(int id) { m_id = id; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    void SetFlag(uint8_t bits) { m_flags |= bits; }
    bool HasFlag(uint8_t bits) const { return (m_flags & bits) != 0; }

private:
    friend class CBlockStream;
    std::vector<CBlockMember *> m_members;
    int m_id;
    uint8_t m_flags;
};

#define BLOCK_FLAG_HAS_ELSE 0x01

// Writes a block as save chunks ("BLID", "BFLG", "BNUM", then per member
// "BMID", "BSIZ", "BMEM"); 1.
int SKARN_SaveBlock(const CBlock *block, skarnSaveAppend_t append);

// The read cursor over one image, and (unused by the server) a writer of the
// same format to a host file.
class CBlockStream {
public:
    CBlockStream() : m_length(0), m_file(nullptr), m_image(nullptr), m_position(0) { m_fileName[0] = 0; }
    ~CBlockStream() { Close(); }
    CBlockStream(const CBlockStream &) = delete;
    CBlockStream &operator=(const CBlockStream &) = delete;

    int Init();
    // 1 when the image starts with the magic and the version; otherwise the
    // stream keeps no image and 0.
    int Open(const byte *image, int length);
    int BlockAvailable() const { return m_image && m_position < m_length ? 1 : 0; }
    // Reads the next block into the block (appending to its members). 0 at
    // the end of the image and for a block that is cut short or has a
    // negative count or size: the block then keeps its ID, flags and members
    // as they were, and nothing past the image is read.
    int ReadBlock(CBlock *block);
    int Free();

    // Unused readers of one field at the position; 0 past the end.
    int GetChar(uint8_t *out);
    int GetUnsignedInteger(uint32_t *out);
    int GetInteger(int32_t *out);
    int GetLong(int32_t *out);
    int GetFloat(float *out);

    // Writer. The file name is the name with its extension replaced by
    // ".KSB"; it is opened with the host file API (nothing in the server
    // writes scripts, and no outside input reaches it). 1, or 0 when the
    // file cannot be opened.
    int Create(const char *name);
    // Writes the block and frees its members; 1, or 0 when a write failed.
    int WriteBlock(CBlock *block);
    // Ends the written file; 1 when every write and the close succeeded.
    int Close();
    const char *GetFileName() const { return m_fileName; }
    int GetPosition() const { return m_position; }

private:
    int m_length;
    FILE *m_file;
    char m_fileName[1024];
    const byte *m_image;
    int m_position;
    bool m_writeFailed = false;
};

// Little-endian field readers over a bounded buffer, shared by the script
// and motion-file readers: false (nothing read) when the field would pass
// the end.
bool KSB_ReadInt(const byte *buffer, int length, int position, int32_t *out);
bool KSB_ReadFloat(const byte *buffer, int length, int position, float *out);
