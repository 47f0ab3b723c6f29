// Compiled script images: reading them into blocks, and the writer.
#include "scripting/BlockStream.h"

#include "common/com_bytes.h"
#include "common/common.h"
#include "scripting/skarn_core.h"

#include <cstring>

// ---- little-endian fields ----

namespace {

// The image from a position; failed when the position is outside it.
ByteReader ImageAt(const byte *image, int length, int position) {
    // A null image is read as length 0 and marked failed at once, so callers need no null check of
    // their own; they test Ok() after reading.
    ByteReader r(image, image ? length : 0);
    if (!image) r.Fail();
    r.Seek(position);
    return r;
}

// A block's header and a member's, once for reading and writing.
struct BlockHeader {
    int32_t id, count;
    uint8_t flags;
};
struct MemberHeader {
    int32_t type, size;
};

// The order of these calls is the stored order: id, count, flags. H deduces to a const struct when
// WriteBlock passes its header, so one template serves both directions and the two cannot drift
// apart.
template <typename Io, typename H> void BlockHeaderFields(Io &io, H &h) {
    io.Field(h.id);
    io.Field(h.count);
    io.Field(h.flags);
}

template <typename Io, typename H> void MemberHeaderFields(Io &io, H &h) {
    io.Field(h.type);
    io.Field(h.size);
}

// Fails if the writer ran out of room as well as on a short fwrite, so a partly built header is
// not written.
bool WriteBytes(FILE *out, const byte *bytes, const ByteWriter &w) {
    return w.Ok() && fwrite(bytes, 1, (size_t)w.Offset(), out) == (size_t)w.Offset();
}

}  // namespace

// On failure *out keeps its old value. The position is passed by value, so the caller advances it:
// GetInteger adds 4 after a success.
bool KSB_ReadInt(const byte *buffer, int length, int position, int32_t *out) {
    ByteReader r = ImageAt(buffer, length, position);
    const int32_t v = r.I32();
    if (r.Ok()) *out = v;
    return r.Ok();
}

bool KSB_ReadFloat(const byte *buffer, int length, int position, float *out) {
    ByteReader r = ImageAt(buffer, length, position);
    const float v = r.F32();
    if (r.Ok()) *out = v;
    return r.Ok();
}

// ---- CBlockMember ----

CBlockMember::CBlockMember() : m_id(-1), m_size(-1), m_data(nullptr) {}

CBlockMember::~CBlockMember() { Free(); }

// The object and its data come from different allocators: the object from Z_Malloc here, m_data
// from SKARN_Malloc in Allocate. Each must go back through its own free function.
void *CBlockMember::operator new(size_t size) { return Z_Malloc((int)size, TAG_SKARN4, ktrue, 4); }

void CBlockMember::operator delete(void *ptr) { Z_Free(ptr); }

// Returns the member to its constructed state, id included, so an id must be set after this call,
// as ReadMember does.
void CBlockMember::Free() {
    if (m_data) SKARN_Free(m_data);
    m_data = nullptr;
    m_id = -1;
    m_size = -1;
}

// Takes one byte more than asked and zeroes it, so the data ends in a zero even if the stored
// bytes do not. m_size leaves that byte out. The old data is freed first and not carried over.
void CBlockMember::Allocate(int size) {
    if (m_data) SKARN_Free(m_data);
    m_data = (byte *)SKARN_Malloc(size + 1);
    m_data[size] = 0;
    m_size = size;
}

void CBlockMember::GetInfo(int *id, int *size, void **data) const {
    *id = m_id;
    *size = m_size;
    *data = m_data;
}

// The terminator counts as data: "abc" gives m_size 4 in a 5-byte allocation.
void CBlockMember::SetData(const char *text) {
    int len = (int)strlen(text) + 1;
    Allocate(len);
    memcpy(m_data, text, (size_t)len);
}

// The size is taken from the type because the parameter itself has decayed to a pointer, whose
// sizeof would be 4 on i386.
void CBlockMember::SetData(const vec3_t value) { SetData(value, (int)sizeof(vec3_t)); }

void CBlockMember::SetData(const void *data, int size) {
    if (size < 0) size = 0;
    Allocate(size);
    if (size) memcpy(m_data, data, (size_t)size);
}

// Only the size is checked, not the member's type; the caller must know that the data holds a
// float. memcpy avoids relying on the alignment of m_data.
bool CBlockMember::GetFloat(float *out) const {
    if (!m_data || m_size < 4) return false;
    memcpy(out, m_data, 4);
    return true;
}

bool CBlockMember::GetInt(int *out) const {
    if (!m_data || m_size < 4) return false;
    int32_t v;
    memcpy(&v, m_data, 4);
    *out = v;
    return true;
}

// Reads one member at *position and moves it past the member. On failure both *position and this
// member stay as they were, because every check comes before Free.
int CBlockMember::ReadMember(const byte *image, int length, int *position) {
    ByteReader r = ImageAt(image, length, *position);
    const int32_t type = r.I32();
    if (!r.Ok()) return 0;
    // The type is read by itself, since this kind of member is recognised before its size field is
    // reached. Its 4 bytes are already consumed, hence the subtraction in the skip.
    if (type == MEMBER_RANDOM) {
        // The stored size and data are never looked at.
        if (!r.Skip(KSB_RANDOM_SIZE - 4)) return 0;
        float unrolled = KSB_RANDOM_UNROLLED;
        Free();
        m_id = type;
        SetData(&unrolled, 4);
        *position = r.Offset();
        return 1;
    }
    const int32_t size = r.I32();
    // Bounding the size by the bytes left keeps a damaged size from causing a huge allocation or a
    // read past the image.
    if (!r.Ok() || size < 0 || size > r.Remaining()) return 0;
    Free();
    m_id = type;
    // The reader now stands on the data. For a member at position 9 with size 4, the type is at 9,
    // the size at 13 and the data at 17, so *position becomes 21.
    SetData(r.Data() + r.Offset(), size);
    *position = r.Offset() + size;
    return 1;
}

int CBlockMember::WriteMember(FILE *out) const {
    byte bytes[KSB_MEMBER_HEADER_SIZE];
    ByteWriter w(bytes, sizeof(bytes));
    const MemberHeader header = {m_id, m_size};
    MemberHeaderFields(w, header);
    if (!WriteBytes(out, bytes, w)) return 0;
    // Writes m_size bytes, without the extra zero that Allocate adds. An empty member is its
    // header alone.
    if (m_size > 0 && fwrite(m_data, 1, (size_t)m_size, out) != (size_t)m_size) return 0;
    return 1;
}

CBlockMember *CBlockMember::Duplicate() const {
    CBlockMember *copy = new CBlockMember();
    copy->m_id = m_id;
    // A member without data keeps its size as it is; going through SetData would turn the -1 of an
    // empty member into 0.
    if (m_data) copy->SetData(m_data, m_size);
    else copy->m_size = m_size;
    return copy;
}

// ---- CBlock ----

int CBlock::Free() {
    while (!m_members.empty()) {
        delete m_members.back();
        m_members.pop_back();
    }
    return 1;
}

int CBlock::Write(int memberType, const char *text) {
    CBlockMember *m = new CBlockMember();
    m->SetID(memberType);
    m->SetData(text);
    return AddMember(m);
}

// The value is stored through an int32_t, so the member holds the 4 bytes that GetInt expects.
int CBlock::Write(int memberType, int value) {
    CBlockMember *m = new CBlockMember();
    m->SetID(memberType);
    int32_t v = value;
    m->SetData(&v, 4);
    return AddMember(m);
}

int CBlock::Write(int memberType, float value) {
    CBlockMember *m = new CBlockMember();
    m->SetID(memberType);
    m->SetData(&value, 4);
    return AddMember(m);
}

int CBlock::Write(int memberType, const vec3_t value) {
    CBlockMember *m = new CBlockMember();
    m->SetID(memberType);
    m->SetData(value);
    return AddMember(m);
}

// Stores the pointer itself and takes ownership: Free later deletes it, so a member must be
// created with new and belong to one block only.
int CBlock::AddMember(CBlockMember *member) {
    m_members.push_back(member);
    return 1;
}

CBlockMember *CBlock::GetMember(int index) const {
    if (index < 0 || index >= (int)m_members.size()) return nullptr;
    return m_members[(size_t)index];
}

// Null means either an index out of range or a member that has no data.
void *CBlock::GetMemberData(int index) const {
    CBlockMember *m = GetMember(index);
    return m ? m->GetData() : nullptr;
}

CBlock *CBlock::Duplicate() const {
    CBlock *copy = new CBlock();
    copy->m_id = m_id;
    for (CBlockMember *m : m_members) copy->m_members.push_back(m->Duplicate());
    return copy;
}

// The count goes out before the members, so a reader knows how many type, size and data triples
// follow. A block of 2 members makes 3 + 2 * 3 = 9 append calls.
int SKARN_SaveBlock(const CBlock *block, skarnSaveAppend_t append) {
    int32_t id = block->GetBlockID();
    uint8_t flags = block->GetFlags();
    int32_t count = block->GetNumMembers();
    append(0x424C4944u /* BLID */, &id, 4);
    append(0x42464C47u /* BFLG */, &flags, 1);
    append(0x424E554Du /* BNUM */, &count, 4);
    for (int i = 0; i < count; i++) {
        const CBlockMember *m = block->GetMember(i);
        int32_t type = m->GetID(), size = m->GetSize();
        append(0x424D4944u /* BMID */, &type, 4);
        append(0x4253495Au /* BSIZ */, &size, 4);
        append(0x424D454Du /* BMEM */, m->GetData(), size);
    }
    return 1;
}

// ---- CBlockStream ----

int CBlockStream::Init() {
    Close();
    m_fileName[0] = 0;
    m_image = nullptr;
    m_position = 0;
    return 1;
}

// Keeps the caller's pointer without copying, so the image must outlive the reads. A rejected
// image leaves m_image null, which makes later reads fail.
int CBlockStream::Open(const byte *image, int length) {
    m_fileName[0] = 0;
    m_file = nullptr;
    m_image = image;
    m_length = length;
    m_position = 0;
    ByteReader r = ImageAt(image, length, 0);
    const byte *ident = r.Take(4);
    const uint32_t version = r.U32();
    // Ok() is tested first so that ident is compared only if its bytes were present. The four
    // compared bytes include the terminator of "KSB", as Create writes it.
    bool ok = r.Ok() && memcmp(ident, "KSB", 4) == 0 && version == KSB_VERSION_BITS;
    if (!ok) {
        m_image = nullptr;
        m_position = 0;
        return 0;
    }
    m_position = KSB_HEADER_SIZE;
    return 1;
}

// On failure the block and m_position are unchanged. On success the id and flags are replaced but
// the members are appended, so a reused block should be emptied first.
int CBlockStream::ReadBlock(CBlock *block) {
    if (!BlockAvailable()) return 0;
    ByteReader r = ImageAt(m_image, m_length, m_position);
    BlockHeader header;
    BlockHeaderFields(r, header);
    if (!r.Ok()) return 0;
    const int32_t id = header.id, count = header.count;
    const uint8_t flags = header.flags;
    int pos = r.Offset();
    // Decode into a scratch list and commit only a whole block. Every member
    // takes at least 8 bytes, which bounds the count before any allocation.
    if (!r.CountFits(count, KSB_MEMBER_HEADER_SIZE)) return 0;
    std::vector<CBlockMember *> members;
    members.reserve((size_t)count);
    for (int i = 0; i < count; i++) {
        CBlockMember *m = new CBlockMember();
        if (!m->ReadMember(m_image, m_length, &pos)) {
            delete m;
            for (CBlockMember *done : members) delete done;
            return 0;
        }
        members.push_back(m);
    }
    block->m_id = id;
    block->m_flags = flags;
    // The member pointers pass to the block here; the scratch vector then releases only its own
    // storage.
    block->m_members.insert(block->m_members.end(), members.begin(), members.end());
    m_position = pos;
    return 1;
}

// Forgets the image without releasing it, since the memory is the caller's.
int CBlockStream::Free() {
    m_image = nullptr;
    m_position = 0;
    return 1;
}

int CBlockStream::GetChar(uint8_t *out) {
    ByteReader r = ImageAt(m_image, m_length, m_position);
    const uint8_t c = r.U8();
    if (!r.Ok()) return 0;
    *out = c;
    m_position++;
    return 1;
}

int CBlockStream::GetInteger(int32_t *out) {
    if (!KSB_ReadInt(m_image, m_length, m_position, out)) return 0;
    m_position += 4;
    return 1;
}

int CBlockStream::GetUnsignedInteger(uint32_t *out) {
    int32_t v;
    if (!GetInteger(&v)) return 0;
    *out = (uint32_t)v;
    return 1;
}

int CBlockStream::GetLong(int32_t *out) { return GetInteger(out); }

int CBlockStream::GetFloat(float *out) {
    if (!KSB_ReadFloat(m_image, m_length, m_position, out)) return 0;
    m_position += 4;
    return 1;
}

// An extension in the name is replaced: "a.txt" is written as "a.KSB". An existing file of that
// name is truncated.
int CBlockStream::Create(const char *name) {
    Close();
    char stripped[sizeof(m_fileName)];
    COM_StripExtension(name, stripped, (int)sizeof(stripped));
    K_strncpyz(m_fileName, stripped, (int)sizeof(m_fileName));
    COM_DefaultExtension(m_fileName, (int)sizeof(m_fileName), ".KSB");
    m_file = fopen(m_fileName, "wb");
    if (!m_file) return 0;
    m_writeFailed = false;
    byte header[KSB_HEADER_SIZE];
    ByteWriter w(header, sizeof(header));
    w.Bytes("KSB", 4);
    w.U32(KSB_VERSION_BITS);
    // A failed header write still returns 1; the failure is remembered and reported by Close.
    if (!WriteBytes(m_file, header, w)) m_writeFailed = true;
    return 1;
}

// Empties the block whether or not the write succeeded, but leaves it alone when no file is open.
// Writing stops at the first member that fails.
int CBlockStream::WriteBlock(CBlock *block) {
    if (!m_file) return 0;
    byte bytes[KSB_BLOCK_HEADER_SIZE];
    ByteWriter w(bytes, sizeof(bytes));
    const BlockHeader header = {block->GetBlockID(), block->GetNumMembers(), block->GetFlags()};
    BlockHeaderFields(w, header);
    bool ok = WriteBytes(m_file, bytes, w);
    for (int i = 0; ok && i < block->GetNumMembers(); i++) ok = block->GetMember(i)->WriteMember(m_file) == 1;
    block->Free();
    if (!ok) m_writeFailed = true;
    return ok ? 1 : 0;
}

int CBlockStream::Close() {
    if (!m_file) return 1;
    // fclose comes first in the test so that the file is closed even after a failed write. Its
    // result matters because it flushes buffered data, which can fail only then.
    bool ok = fclose(m_file) == 0 && !m_writeFailed;
    m_file = nullptr;
    return ok ? 1 : 0;
}
