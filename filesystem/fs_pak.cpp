// pk3 archives: loading a central directory into a per-pak name hash and the
// two pak checksums.
//
// The zip reader is the system's minizip; it allocates with malloc, so its
// memory is outside the zone accounting.
#include "filesystem/fs_local.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

int FS_HashFileName(const char *fname, int hashSize) {
    // Unsigned sum so overflow wraps; the final shifts are arithmetic.
    uint32_t hash = 0;
    for (int i = 0; fname[i]; i++) {
        int c = (signed char)fname[i];
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c == '.') break;  // the extension is not hashed
        if (c == '\\') c = '/';
        hash += (uint32_t)c * (uint32_t)(i + 119);
    }
    int32_t h = (int32_t)hash;
    h = h ^ (h >> 10) ^ (h >> 20);
    return h & (hashSize - 1);
}

// Reads the current member's name (always terminated, cut at 255 bytes) and
// information; ktrue when readable.
static kboolean FS_ReadMemberInfo(unzFile uf, unz_file_info *info, char name[MAX_ZPATH]) {
    int err = unzGetCurrentFileInfo(uf, info, name, MAX_ZPATH - 1, nullptr, 0, nullptr, 0);
    name[MAX_ZPATH - 1] = 0;
    return err == UNZ_OK;
}

// Deflate codes a run of 258 bytes in no fewer than 2 bits, so a member can
// expand to at most about 1032 times its stored bytes; the constant covers a
// block's own header and the first literal.
#define DEFLATE_MAX_RATIO 1032
#define DEFLATE_SLACK 1032

// Why a member's declared sizes cannot be true of an archive of archiveSize
// bytes, or null when they can. A member refused here is never read: the
// lie would otherwise size the buffer a whole-file read allocates.
static const char *FS_ImpossibleMember(const unz_file_info &info, long long archiveSize) {
    const unsigned long long size = info.uncompressed_size, stored = info.compressed_size;
    if (size >= (unsigned long long)INT_MAX) return "more bytes than a file can have";
    if ((long long)stored > archiveSize) return "more stored bytes than the archive holds";
    if (info.compression_method == 0) return size == stored ? nullptr : "sizes that differ for a stored member";
    if (info.compression_method == Z_DEFLATED) {
        if (size <= stored * DEFLATE_MAX_RATIO + DEFLATE_SLACK) return nullptr;
        return "more bytes than deflate expands its stored bytes to";
    }
    return "a compression method that cannot be read";
}

static void FS_PutLittleLong(byte *out, uint32_t v) {
    out[0] = (byte)v;
    out[1] = (byte)(v >> 8);
    out[2] = (byte)(v >> 16);
    out[3] = (byte)(v >> 24);
}

pack_s *FS_LoadZipFile(const char *zipfile, const char *basename) {
    struct stat st;
    const long long archiveSize = stat(zipfile, &st) == 0 ? (long long)st.st_size : LLONG_MAX;
    unzFile uf = unzOpen(zipfile);
    unz_global_info gi;
    if (unzGetGlobalInfo(uf, &gi) != UNZ_OK) {
        if (uf) unzClose(uf);
        return nullptr;
    }

    // First pass: the readable members and the bytes their names need. The
    // second pass visits exactly these, so the build buffer is sized by them.
    char name[MAX_ZPATH];
    unz_file_info info;
    int readable = 0, nameBytes = 0;
    unzGoToFirstFile(uf);
    for (uLong i = 0; i < gi.number_entry; i++) {
        if (!FS_ReadMemberInfo(uf, &info, name)) break;
        nameBytes += (int)strlen(name) + 1;
        readable++;
        unzGoToNextFile(uf);
    }

    pakFile_s *entries = (pakFile_s *)Z_Malloc(readable * (int)sizeof(pakFile_s) + nameBytes, TAG_FILESYS, ktrue);
    char *namePtr = (char *)(entries + readable);
    // Feed, then one little-endian CRC per non-empty member.
    byte *crcs = (byte *)Z_Malloc((readable + 1) * 4, TAG_FILESYS, kfalse);
    FS_PutLittleLong(crcs, (uint32_t)fsState.checksumFeed);
    int numCrcs = 0;

    int bucketCount = 1;
    while ((uLong)bucketCount <= gi.number_entry && bucketCount < 2048)
        bucketCount <<= 1;

    pack_s *pack = (pack_s *)Z_Malloc((int)sizeof(pack_s) + bucketCount * (int)sizeof(pakFile_s *), TAG_FILESYS, ktrue);
    pack->bucketCount = bucketCount;
    pack->buckets = (pakFile_s **)(pack + 1);
    K_strncpyz(pack->archivePath, zipfile, sizeof(pack->archivePath));
    K_strncpyz(pack->baseName, basename, sizeof(pack->baseName));
    int baseLen = (int)strlen(pack->baseName);
    if (baseLen > 4 && !K_stricmp(pack->baseName + baseLen - 4, ".pk3")) pack->baseName[baseLen - 4] = 0;
    pack->handle = uf;
    pack->memberCount = (int)gi.number_entry;
    pack->entries = entries;

    // A member whose sizes cannot be true still counts in the checksums (they
    // are of the central directory, as a client computes them) but gets no
    // record, so no lookup finds it.
    unzGoToFirstFile(uf);
    int i = 0;
    for (int visited = 0; visited < readable; visited++, unzGoToNextFile(uf)) {
        if (!FS_ReadMemberInfo(uf, &info, name)) break;
        if (info.uncompressed_size > 0) FS_PutLittleLong(crcs + 4 * ++numCrcs, (uint32_t)info.crc);
        if (const char *why = FS_ImpossibleMember(info, archiveSize)) {
            Com_Printf("WARNING: %s in %s declares %s (%lu bytes from %lu stored); it cannot be read\n", name,
                       zipfile, why, (unsigned long)info.uncompressed_size, (unsigned long)info.compressed_size);
            continue;
        }
        K_strlwr(name);
        int hash = FS_HashFileName(name, bucketCount);
        entries[i].name = namePtr;
        strcpy(namePtr, name);
        namePtr += strlen(name) + 1;
        entries[i].pos = unzGetOffset(uf);
        entries[i].len = (int)info.uncompressed_size;
        entries[i].next = pack->buckets[hash];
        pack->buckets[hash] = &entries[i];
        i++;
    }
    pack->entryCount = i;

    pack->checksum = (int)Com_BlockChecksum(crcs + 4, 4 * numCrcs);
    pack->pureChecksum = (int)Com_BlockChecksum(crcs, 4 * numCrcs + 4);
    Z_Free(crcs);
    return pack;
}

void FS_FreePak(pack_s *pak) {
    unzClose(pak->handle);
    Z_Free(pak->entries);
    Z_Free(pak);
}

pakFile_s *FS_FindInPak(const pack_s *pak, const char *qpath) {
    int hash = FS_HashFileName(qpath, pak->bucketCount);
    for (pakFile_s *p = pak->buckets[hash]; p; p = p->next)
        if (!FS_FilenameCompare(p->name, qpath)) return p;
    return nullptr;
}
