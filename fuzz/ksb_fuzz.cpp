// Compiled script images: the bytes opened as an image and every block read
// until the stream ends or refuses one; each member's typed reads are taken,
// so a member that claims more than the image holds shows up here.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "scripting/BlockStream.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartRuntime();
    }
    // An exact-size copy, so a read past the end is a sanitizer report.
    std::vector<byte> image(data, data + size);
    CBlockStream stream;
    if (!stream.Open(image.empty() ? nullptr : image.data(), (int)image.size())) return 0;
    CBlock block;
    while (stream.BlockAvailable() && stream.ReadBlock(&block)) {
        for (int i = 0; i < block.GetNumMembers(); i++) {
            const CBlockMember *m = block.GetMember(i);
            float f;
            int n;
            m->GetFloat(&f);
            m->GetInt(&n);
            volatile size_t len = strlen(m->GetText());
            (void)len;
        }
        block.Free();
    }
    return 0;
}
