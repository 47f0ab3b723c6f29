// Instance save buffers: an instance's models, surface overrides, bone
// overrides and bolts in one flat little-endian buffer (zone memory,
// TAG_MORROW2), written and read field by field through the common byte
// writer and reader, over one field list per record. A buffer is meaningful
// only inside the process that wrote it; loading trusts it (it has no
// length), so only buffers from M2_SaveMorrow2Models may be loaded.
#include "common/com_bytes.h"
#include "models/m2_api.h"
#include "models/m2_bonecache.h"

namespace {

// The buffer carries no length: the reader is given the largest one, and the
// buffer is trusted to be one this process wrote.
constexpr int M2_SAVE_UNBOUNDED = 0x7FFFFFFF;

// The order of the calls is the buffer layout. Writer and reader run this same list, so a field
// added, dropped or moved here changes both sides together. mValid is not stored, and the loader
// has to set it anew.
template <typename Io, typename M> void BlockFields(Io &io, M &m) {
    io.Field(m.mModelindex);
    io.Field(m.mCustomShader);
    io.Field(m.mCustomSkin);
    io.Field(m.mModelBoltLink);
    io.Field(m.mSurfaceRoot);
    io.Field(m.mLodBias);
    io.Field(m.mNewOrigin);
    io.Field(m.mGoreSetTag);
    io.Field(m.mModel);
    io.FieldBytes(m.mFileName, MAX_KPATH);
    io.Field(m.mAnimFrameDefault);
    io.Field(m.mSkelFrameNum);
    io.Field(m.mMeshFrameNum);
    io.Field(m.mFlags);
}

// M is const when saving and writable when loading, which is why the record type is a template
// parameter in these lists.
template <typename Io, typename S> void SurfaceFields(Io &io, S &s) {
    io.Field(s.offFlags);
    io.Field(s.surfaceIndex);
    io.Field(s.genBaryJ);
    io.Field(s.genBaryI);
    io.Field(s.genPolySurface);
    io.Field(s.genLod);
}

template <typename Io, typename B> void BoltFields(Io &io, B &b) {
    io.Field(b.boneNumber);
    io.Field(b.surfaceNumber);
    io.Field(b.surfaceType);
    io.Field(b.useCount);
}

// The ragdoll and IK state from offset 152. The base-pose pointers are
// stored as 0: the next solver set-up looks them up again.
template <typename Io, typename B> void RagStateFields(Io &io, B &b) {
    io.Field(b.ragFrameStamp);
    io.Field(b.ragReserved156);
    io.Field(b.lastEffectorPos);
    io.Field(b.effectorVelocity);
    io.Field(b.lastAngles);
    io.Field(b.minAngles);
    io.Field(b.maxAngles);
    io.Field(b.currentAngles);
    io.Field(b.ragReserved232);
    io.Field(b.ragReserved244);
    io.Field(b.radius);
    io.Field(b.weight);
    io.Field(b.ragIndex);
    io.Field(b.rootOffset);
    io.Field(b.ragStartTime);
    io.Field(b.ragReserved284);
    io.Field(b.settleTimer);
    io.Field(b.settleTimer2);
    io.Field(b.ragFlags);
    io.Field(b.ragReserved300);
    io.Field(b.startMatrix.matrix);
    io.FieldBytes(b.ragdollState352, (int)sizeof(b.ragdollState352));
    io.Field(b.startOrigin);
    io.FieldBytes(b.ragdollState460, (int)sizeof(b.ragdollState460));
    io.Field(b.lastShotDir);
    // The two pointers keep a fixed place of eight bytes whatever the pointer size of the build:
    // lastShotDir ends at offset 484, so the next block starts at 492, as its name says.
    io.FieldZeros(8);  // basePose, basePoseInv
    io.FieldBytes(b.ragdollState492, (int)sizeof(b.ragdollState492));
    io.Field(b.ragOverrideMatrix.matrix);
    io.FieldBytes(b.ragdollState552, (int)sizeof(b.ragdollState552));
    io.Field(b.refOrigin);
    io.FieldBytes(b.ragdollState612, (int)sizeof(b.ragdollState612));
    io.Field(b.ikGoal);
    io.Field(b.ikSpeed);
    io.Field(b.settleVelocity);
    io.Field(b.gravityFactor);
    io.Field(b.solidCount);
    // The two single bytes and the two padding bytes go out one after the other, so the group
    // fills four bytes, 656 to 659, and parentEffector starts at 660.
    io.FieldBytes(&b.settled, 1);
    io.FieldBytes(&b.snapped, 1);
    io.FieldBytes(b.ragPad658, 2);
    io.Field(b.parentEffector);
    io.Field(b.pelvisYawOffset);
    io.Field(b.gradientSpeed);
    io.Field(b.goalSpot);
    io.FieldBytes(&b.hasGoalSpot, 1);
    io.FieldBytes(b.ragPad685, 3);
    io.Field(b.animFrameMatrix.matrix);
    io.Field(b.animFrameMatrixFrame);
    io.Field(b.airFrame);
}

// The part before the ragdoll state adds up to its offset of 152: 4 for the bone number, 48 for
// matrix, 13 four-byte fields and 48 for newMatrix.
template <typename Io, typename B> void BoneFields(Io &io, B &b) {
    io.Field(b.boneNumber);
    io.Field(b.matrix.matrix);
    io.Field(b.flags);
    io.Field(b.startFrame);
    io.Field(b.endFrame);
    io.Field(b.startTime);
    io.Field(b.pauseTime);
    io.Field(b.animSpeed);
    io.Field(b.blendFrame);
    io.Field(b.blendLerpFrame);
    io.Field(b.blendTime);
    io.Field(b.blendStart);
    io.Field(b.boneBlendTime);
    io.Field(b.boneBlendStart);
    io.Field(b.animSetTime);
    io.Field(b.newMatrix.matrix);
    RagStateFields(io, b);
}

// The whole buffer of an instance with models; a counting writer sizes it.
void WriteModels(ByteWriter &w, CMorrow2Info_v &ghoul2) {
    w.I32(ghoul2.size());
    for (int i = 0; i < ghoul2.size(); i++) {
        const CMorrow2Info &m = ghoul2[i];
        BlockFields(w, m);
        // Each list's count stands just before its entries, because the loader must size the list
        // before it can read into it.
        w.I32((int32_t)m.mSlist.size());
        for (const surfaceInfo_t &s : m.mSlist) SurfaceFields(w, s);
        w.I32((int32_t)m.mBlist.size());
        for (const boneInfo_t &b : m.mBlist) BoneFields(w, b);
        w.I32((int32_t)m.mBltlist.size());
        for (const boltInfo_t &b : m.mBltlist) BoltFields(w, b);
    }
}

}  // namespace

// Runs the writer twice, first to count and then to fill a block of exactly that size. The caller
// owns the returned block and gives it back through M2API_FreeSaveBuffer.
kboolean M2API_SaveMorrow2Models(CMorrow2Info_v &ghoul2, char **buffer, int *size) {
    // An instance without models still yields a buffer: four bytes that stand for a model count of
    // zero. Nothing is written into them here, so the cleared memory asked for by ktrue matters.
    if (!ghoul2.IsValid() || !ghoul2.size()) {
        *buffer = (char *)ri->Malloc(4, TAG_MORROW2, ktrue, 4);
        *size = 4;
        return ktrue;
    }
    ByteWriter count;
    // The instance must not change between the two passes, or the second would no longer fit the
    // size the first one found.
    WriteModels(count, ghoul2);
    const int total = count.Offset();
    byte *out = (byte *)ri->Malloc(total, TAG_MORROW2, ktrue, 4);
    ByteWriter w(out, total);
    WriteModels(w, ghoul2);
    *buffer = (char *)out;
    *size = total;
    return ktrue;
}

// Rebuilds the instance in place, reading in the order WriteModels wrote: the model count, then
// for each model its block, surfaces, bones and bolts.
void M2API_LoadMorrow2Models(CMorrow2Info_v &ghoul2, char *buffer) {
    ByteReader r(buffer, M2_SAVE_UNBOUNDED);
    int n = r.I32();
    if (n < 0) n = 0;
    if (ghoul2.mItem && !ghoul2.IsValid()) ghoul2.mItem = 0;  // a stale id takes a new slot
    // An empty buffer takes no slot for an instance that has none, while an instance that already
    // holds one goes on to be resized to zero.
    if (n == 0 && ghoul2.mItem == 0) return;
    if (n > 0 && ghoul2.mItem == 0) ghoul2.mItem = TheMorrow2InfoArray().New();
    ghoul2.resize(n);
    for (int l = 0; l < n && ghoul2.IsValid(); l++) {
        CMorrow2Info &m = ghoul2[l];
        // Cleared before reading, since resize may have kept an older entry. A model with index -1
        // or an empty name skips the pointer set-up below and stays invalid here.
        m.mValid = false;
        BlockFields(r, m);
        m.mFileName[MAX_KPATH - 1] = '\0';
        if (m.mModelindex != -1 && m.mFileName[0]) {
            // The index is set to the model's position in the instance, whatever number was saved.
            m.mModelindex = l;
            M2_SetupModelPointers(&m);
        }
        m.mSlist.resize((size_t)r.I32());
        for (surfaceInfo_t &s : m.mSlist) SurfaceFields(r, s);
        m.mBlist.resize((size_t)r.I32());
        for (boneInfo_t &b : m.mBlist) {
            BoneFields(r, b);
            // The stored zeros are not turned back into pointers, and an entry kept by resize
            // could still point into the arrays of a solve that has ended.
            b.basePose = b.basePoseInv = nullptr;
        }
        m.mBltlist.resize((size_t)r.I32());
        for (boltInfo_t &b : m.mBltlist) BoltFields(r, b);
    }
}

void M2API_FreeSaveBuffer(char *buffer) { ri->Free(buffer); }

// Fills newMatrix of the bones in now from the matrices of both instances. Models and bone entries
// are paired by their position in the lists, not by bone number; next is only read.
void M2_LerpAngles(CMorrow2Info_v &now, CMorrow2Info_v &next, float fraction) {
    const int size = now.size();
    for (int b = 0; b < size; b++) {
        CMorrow2Info &m = now[b];
        if (m.mModelindex == -1) continue;
        CMorrow2Info *partner = next.IsValid() && b < next.size() && next[b].mModelindex != -1 ? &next[b] : nullptr;
        for (size_t d = 0; d < m.mBlist.size(); d++) {
            boneInfo_t &own = m.mBlist[d];
            const boneInfo_t *other =
                partner && d < partner->mBlist.size() && partner->mBlist[d].boneNumber != -1 ? &partner->mBlist[d] : nullptr;
            // This comes before the flag test, so an entry without a counterpart gets its own
            // matrix as newMatrix even when it has no angle override.
            if (!other) {
                own.newMatrix = own.matrix;
                continue;
            }
            // A free entry, or one without an angle override, keeps the newMatrix it had.
            if (own.boneNumber == -1 || !(own.flags & (BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT |
                                                        BONEFLAG_ANGLES_REPLACE)))
                continue;
            // Each of the twelve elements is blended by itself: 10 and 20 at fraction 0.25 give
            // 12.5. Fraction 0 gives the matrix of now, 1 that of next.
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 4; c++)
                    own.newMatrix.matrix[r][c] =
                        own.matrix.matrix[r][c] + (other->matrix.matrix[r][c] - own.matrix.matrix[r][c]) * fraction;
        }
    }
}
