// Bot texts: the bytes as a source file under "botfiles" (it may include
// itself) read to the end with the precompiler's token reader, then read as
// braced records by the structure reader over a small field table. Bot data
// files come from data directories and pk3s: no input may reach Com_Error.
#include "fuzz/fuzz_harness.h"

#include "botlib/precomp/pc_local.h"

#include <cstddef>

namespace {

struct FuzzRecord {
    int32_t number;
    float value;
    char name[MAX_STRINGFIELD];
    float vector[3];
};

fielddef_s fields[] = {
    {"number", offsetof(FuzzRecord, number), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"value", offsetof(FuzzRecord, value), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"name", offsetof(FuzzRecord, name), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"vector", offsetof(FuzzRecord, vector), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
structdef_s record = {sizeof(FuzzRecord), fields};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartBotLibrary();
    fuzz::WriteGameFile("botfiles/input.c", data, size);
    fuzz::PeerInput([] {
        PC_SetBaseFolder("botfiles");
        if (source_s *source = LoadSourceFile("input.c")) {
            token_s token;
            while (PC_ReadToken(source, &token)) {
            }
            FreeSource(source);
        }
        if (source_s *source = LoadSourceFile("input.c")) {
            FuzzRecord rec = {};
            while (ReadStructure(source, &record, (char *)&rec)) {
            }
            FreeSource(source);
        }
    });
    return 0;
}
