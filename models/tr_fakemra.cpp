// The built-in skeleton served for "*default.mra": one frame, one bone with
// an identity base pose, no parent and no children.
#include "models/tr_mdx.h"

namespace {

struct FakeMRA {
    byte bytes[FAKE_MRA_SIZE] = {};

    void I32(int ofs, int32_t v) { Mdx_SetI32(bytes, ofs, v); }
    void F32(int ofs, float v) { Bytes_StoreF32(bytes + ofs, v); }
    void U16(int ofs, uint16_t v) { Bytes_StoreU16(bytes + ofs, v); }
    void Identity(int ofs) {
        for (int r = 0; r < 3; r++) F32(ofs + 4 * (4 * r + r), 1.0f);
    }

    FakeMRA() {
        memcpy(bytes, MDXA_IDENT, 4);
        I32(MDXA_OFS_VERSION, MDXA_VERSION);
        memcpy(bytes + MDXA_OFS_NAME, "*default", 8);
        F32(MDXA_OFS_SCALE, 1.0f);
        I32(MDXA_OFS_NUMFRAMES, 1);
        I32(MDXA_OFS_OFSFRAMES, 276);
        I32(MDXA_OFS_NUMBONES, 1);
        I32(MDXA_OFS_OFSCOMPBONEPOOL, 280);
        I32(MDXA_OFS_OFSSKEL, 104);
        I32(MDXA_OFS_OFSEND, FAKE_MRA_SIZE);
        I32(MDXA_HEADER_SIZE, 4);  // bone 0 at 100 + 4
        const int bone = 104;
        memcpy(bytes + bone + MDXA_SKEL_NAME, "Vizmo internal default", 22);
        I32(bone + MDXA_SKEL_PARENT, -1);
        Identity(bone + MDXA_SKEL_BASEPOSE);
        Identity(bone + MDXA_SKEL_BASEPOSEINV);
        // Frame table at 276: entry 0 and one byte of padding; the pool at 280.
        const uint16_t identityBone[7] = {49149, 32766, 32766, 32766, 32768, 32768, 32768};
        for (int w = 0; w < 7; w++) U16(280 + 2 * w, identityBone[w]);
    }
};

const FakeMRA fake;

}  // namespace

const byte *FakeMRAFile(void) { return fake.bytes; }
