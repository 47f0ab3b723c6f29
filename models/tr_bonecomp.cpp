// Bone compression: the 14-byte quaternion bones of the MRA pool, and the
// 24-byte whole-matrix packing.
#include "models/tr_mdx.h"

// Converts bone matrices of three rows and four columns to and from 16-bit words. The quaternion
// form has seven words, w, x, y, z and the translation, and is only read here; UnCompressBone
// locates the record for a frame and bone. A word of 32766 gives 0 and 49149 gives 1, and the
// quaternion must have unit length, as it is not normalised. MC_Compress and MC_UnCompress are a
// pair over twelve words and must change together.
void MC_UnCompressQuat(mdxaBone_s *mat, const byte *comp) {
    float w = (float)Mdx_U16(comp, 0) / 16383.0f - 2.0f;
    float x = (float)Mdx_U16(comp, 2) / 16383.0f - 2.0f;
    float y = (float)Mdx_U16(comp, 4) / 16383.0f - 2.0f;
    float z = (float)Mdx_U16(comp, 6) / 16383.0f - 2.0f;
    float(*m)[4] = mat->matrix;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y - w * z);
    m[0][2] = 2.0f * (x * z + w * y);
    m[1][0] = 2.0f * (x * y + w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z - w * x);
    m[2][0] = 2.0f * (x * z - w * y);
    m[2][1] = 2.0f * (y * z + w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    for (int r = 0; r < 3; r++) m[r][3] = (float)Mdx_U16(comp, 8 + 2 * r) * 0.015625f - 512.0f;
}

namespace {

const float kRotationStep = 3.051944077e-05f;  // 1/32766 in single precision

uint16_t PackWord(float scaled) {
    // Truncate toward zero, then clamp; done in 64 bits so no value overflows.
    double t = (double)scaled;
    // Converting a float beyond the integer's range is undefined, so large values are cut before
    // the cast.
    long long v = t >= 9.0e15 ? (long long)9.0e15 : t <= -9.0e15 ? (long long)-9.0e15 : (long long)t;
    v += 0x8000;
    if (v < 0) v = 0;
    if (v > 0xFFFF) v = 0xFFFF;
    return (uint16_t)v;
}

void PutWord(byte *out, int word, uint16_t v) {
    out[2 * word] = (byte)(v & 0xFF);
    out[2 * word + 1] = (byte)(v >> 8);
}

}  // namespace

void MC_Compress(const mdxaBone_s *mat, byte *comp) {
    memset(comp, 0, 24);
    // Translation moves in steps of 1/64 around 0x8000: 1.0 becomes 0x8040, while 600 exceeds the
    // range and is held at 0xFFFF, which reads back as about 511.98.
    for (int r = 0; r < 3; r++) PutWord(comp, r, PackWord(mat->matrix[r][3] * 64.0f));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) PutWord(comp, 3 + 3 * r + c, PackWord(mat->matrix[r][c] / kRotationStep));
}

void MC_UnCompress(mdxaBone_s *mat, const byte *comp) {
    for (int r = 0; r < 3; r++) mat->matrix[r][3] = (float)((int)Mdx_U16(comp, 2 * r) - 0x8000) * 0.015625f;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            mat->matrix[r][c] = (float)((int)Mdx_U16(comp, 2 * (3 + 3 * r + c)) - 0x8000) * kRotationStep;
}

void UnCompressBone(mdxaBone_s *mat, int boneIndex, const byte *mdxa, int frame) {
    MC_UnCompressQuat(mat, mdxa + Mdxa_CompBoneOffset(mdxa, frame, boneIndex));
}
