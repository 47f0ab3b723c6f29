// Motion files: the bytes checked and loaded as a ".wlk" image; a loaded
// file's frames are walked and each note is split into its tokens, as
// playing it would.
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "scripting/welk.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz::StartRuntime();
    }
    // An exact-size copy, so a read past the end is a sanitizer report.
    std::vector<unsigned char> image(data, data + size);
    CWELK welk;
    if (!WELK_Parse(image.empty() ? nullptr : image.data(), (int)image.size(), &welk)) return 0;
    if ((int)welk.frames.size() != welk.numFrames) __builtin_trap();
    for (const welkFrame_s &f : welk.frames) {
        if (f.firstNote < 0 || f.numNotes <= 0) continue;
        for (int n = f.firstNote; n < f.firstNote + f.numNotes; n++)
            WELK_System().ProcessNote(0, welk.notes.at((size_t)n).c_str(), kfalse);
    }
    return 0;
}
