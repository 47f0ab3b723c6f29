// Peer input: info strings (user info, server info). A peer's info string
// reaches these routines at most MAX_INFO_STRING - 1 characters long (the
// message readers cut it); within that no input may reach a Com_Error.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartRuntime();
    fuzz::Bytes in(data, size);
    const int op = in.Byte();
    std::string key = in.Take(in.Byte() % 64);
    std::string value = in.Take(in.Byte());
    std::string info = in.Take(MAX_INFO_STRING - 1);
    // C strings: what a peer's string reader gives.
    key = key.c_str();
    value = value.c_str();
    info = info.c_str();

    fuzz::PeerInput([&] {
        char s[MAX_INFO_STRING];
        strcpy(s, info.c_str());
        Info_Validate(s);
        Info_ValueForKey(s, key.c_str());
        const char *cursor = s;
        char k[MAX_INFO_KEY], v[MAX_INFO_VALUE];
        for (int i = 0; i < MAX_INFO_STRING && *cursor; i++)
            if (!Info_NextPair(&cursor, k, v)) break;
        if (op & 1) Info_RemoveKey(s, key.c_str());
        if (op & 2) Info_SetValueForKey(s, key.c_str(), value.c_str());
        Info_ValueForKey(s, key.c_str());

        char big[BIG_INFO_STRING];
        strcpy(big, info.c_str());
        if (op & 4) Info_RemoveKey_Big(big, key.c_str());
        if (op & 8) Info_SetValueForKey_Big(big, key.c_str(), value.c_str());
        Info_ValueForKey(big, key.c_str());
    });
    return 0;
}
