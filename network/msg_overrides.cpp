// Field-width overrides for the delta tables: "name,width" lines that change
// the widths of the entity table or of the normal player table. Clients read
// the same files, so every width the bit writer accepts is applied as given.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/common.h"
#include "filesystem/files.h"
#include "network/msg.h"
#include "network/msg_internal.h"

// The widths a table had before its first override: one zone node per row.
struct bitStorageNode_s {
    bitStorageNode_s *next;
    int bits;
};

static bitStorageNode_s *g_netfBitStorage;
static bitStorageNode_s *g_psfBitStorage;

static void MSG_OverrideTable(kboolean psf, deltaField_s **table, int *numFields, bitStorageNode_s ***storage) {
    if (psf) {
        *table = playerStateFields;
        *numFields = numPlayerStateFields;
        *storage = &g_psfBitStorage;
    } else {
        *table = entityStateFields;
        *numFields = numEntityStateFields;
        *storage = &g_netfBitStorage;
    }
}

void MSG_RestoreFieldWidths(kboolean psf) {
    deltaField_s *table;
    int numFields;
    bitStorageNode_s **storage;
    MSG_OverrideTable(psf, &table, &numFields, &storage);
    const bitStorageNode_s *node = *storage;
    for (int i = 0; i < numFields && node; i++, node = node->next) table[i].bits = node->bits;
}

static void MSG_SaveFieldWidths(const deltaField_s *table, int numFields, bitStorageNode_s **storage) {
    if (*storage) return;
    bitStorageNode_s **link = storage;
    for (int i = 0; i < numFields; i++) {
        auto *node = static_cast<bitStorageNode_s *>(Z_Malloc(sizeof(bitStorageNode_s), TAG_GENERAL, kfalse));
        node->next = nullptr;
        node->bits = table[i].bits;
        *link = node;
        link = &node->next;
    }
}

static bool MSG_IsLineBreak(char c) { return c == '\n' || c == '\r'; }

void MSG_ApplyFieldOverrides(kboolean psf, const char *text, int length, const char *fileName) {
    deltaField_s *table;
    int numFields;
    bitStorageNode_s **storage;
    MSG_OverrideTable(psf, &table, &numFields, &storage);
    MSG_RestoreFieldWidths(psf);
    MSG_SaveFieldWidths(table, numFields, storage);

    int pos = 0;
    while (pos < length) {
        const char c = text[pos];
        if (c == ';') {  // comment to the end of the line
            while (pos < length && !MSG_IsLineBreak(text[pos])) pos++;
            continue;
        }
        if (MSG_IsLineBreak(c)) {
            pos++;
            continue;
        }
        // the name runs to the next comma, line breaks included
        const int nameStart = pos;
        while (pos < length && text[pos] != ',') pos++;
        if (pos >= length) {
            Com_Printf("WARNING: Parsing error for %s\n", fileName);
            return;
        }
        const std::string name(text + nameStart, pos - nameStart);
        while (pos < length && (text[pos] == ' ' || text[pos] == ',')) pos++;
        const int valueStart = pos;
        while (pos < length && !MSG_IsLineBreak(text[pos])) pos++;
        if (pos == valueStart) {
            Com_Printf("WARNING: Parsing error for %s\n", fileName);
            return;
        }
        const std::string value(text + valueStart, pos - valueStart);
        if (pos < length) pos++;  // the value's line break

        long width = value == "GENTITYNUM_BITS" ? static_cast<long>(GENTITYNUM_BITS) : strtol(value.c_str(), nullptr, 10);
        deltaField_s *row = nullptr;
        for (int i = 0; i < numFields; i++) {
            if (name == table[i].name) {
                row = &table[i];
                break;
            }
        }
        if (!row) {
            Com_Printf("WARNING: Value '%s' from %s is not valid\n", name.c_str(), fileName);
            continue;
        }
        // The bit writer refuses these widths, and the first snapshot would
        // end the process; 0 (float) and negative (signed) widths are valid.
        if (width < -31 || width > 32) {
            Com_Printf("WARNING: Width %s of '%s' from %s is out of range and is being ignored\n",
                       value.c_str(), name.c_str(), fileName);
            continue;
        }
        row->bits = static_cast<int>(width);
    }
}

bool MSG_FilesystemReady(void) { return FS_Initialized() != 0; }

void MSG_CheckNETFPSFOverrides(kboolean psf) {
    const char *fileName = psf ? "psf_overrides.txt" : "netf_overrides.txt";
    MSG_RestoreFieldWidths(psf);

    char path[MAX_KPATH];
    Com_sprintf(path, sizeof(path), "ext_data/MP/%s", fileName);
    void *buffer = nullptr;
    const long length = FS_ReadFile(path, &buffer);
    if (length < 0 || !buffer) return;
    if (length >= 4096) {
        Com_Printf("WARNING: %s is >= 4096 bytes and is being ignored\n", fileName);
    } else {
        MSG_ApplyFieldOverrides(psf, static_cast<const char *>(buffer), static_cast<int>(length), fileName);
    }
    FS_FreeFile(buffer);
}
