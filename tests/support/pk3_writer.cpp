/*
 * Builds a whole zip archive in memory and writes it to disk in one go. WritePk3 makes a single
 * pass over the members, appending each local header and its data to one string and the matching
 * directory entry to another, then joins the two and adds the end record. Sizes and methods can be
 * declared falsely, while the bytes stored and the CRC stay those of the real data.
 */
#include "tests/support/pk3_writer.h"

#include <cstdio>
#include <zlib.h>

namespace corvane_test {

namespace {

// Keeps only the low 16 bits of v, low byte first.
void Put16(std::string &out, uint32_t v) {
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
}

void Put32(std::string &out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// Raw deflate (no zlib header), as zip method 8 stores it.
std::string Deflate(const std::string &data) {
    z_stream zs = {};
    // Negative window bits select raw deflate. The output is sized from deflateBound, so a single
    // call with Z_FINISH completes the stream.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = (Bytef *)data.data();
    zs.avail_in = (uInt)data.size();
    zs.next_out = (Bytef *)out.data();
    zs.avail_out = (uInt)out.size();
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace

uint32_t Pk3Crc32(const std::string &data) {
    return (uint32_t)crc32(0L, (const Bytef *)data.data(), (uInt)data.size());
}

bool WritePk3(const std::string &path, const std::vector<Pk3Member> &members) {
    std::string out, central;
    for (const Pk3Member &m : members) {
        std::string body = m.deflate ? Deflate(m.data) : m.data;
        uint32_t crc = Pk3Crc32(m.data);
        // Taken before the local header is appended, since the directory entry must point at that
        // header; the first member gets 0.
        uint32_t offset = (uint32_t)out.size();
        auto declared = [](int64_t lie, size_t real) {
            return lie == Pk3Member::kTrue ? (uint32_t)real : (uint32_t)lie;
        };
        const uint32_t size = declared(m.declaredSize, m.data.size());
        const uint32_t stored = declared(m.declaredStored, body.size());
        // An explicit method changes only the headers; whether the body is compressed still
        // depends on m.deflate.
        const uint16_t method = m.method != (int)Pk3Member::kTrue ? (uint16_t)m.method : m.deflate ? 8 : 0;

        Put32(out, 0x04034b50);
        Put16(out, 20);  // version needed
        Put16(out, 0);   // flags
        Put16(out, method);
        Put16(out, 0);   // time
        Put16(out, 0x21);  // date 1980-01-01
        Put32(out, crc);
        Put32(out, stored);
        Put32(out, size);
        Put16(out, (uint32_t)m.name.size());
        Put16(out, 0);  // extra
        out += m.name;
        out += body;

        Put32(central, 0x02014b50);
        Put16(central, 20);  // version made by
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, stored);
        Put32(central, size);
        Put16(central, (uint32_t)m.name.size());
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, offset);
        central += m.name;
    }
    // One stored member "a" holding "hi" takes 30 + 1 + 2 bytes, so its directory starts at 33, is
    // 46 + 1 bytes long, and the 22-byte end record brings the file to 102.
    uint32_t centralOffset = (uint32_t)out.size();
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, (uint32_t)members.size());
    Put16(out, (uint32_t)members.size());
    Put32(out, (uint32_t)central.size());
    Put32(out, centralOffset);
    Put16(out, 0);

    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // matters because buffered bytes may fail only then.
    return fclose(f) == 0 && ok;
}

}  // namespace corvane_test
