// Instance save buffers: an instance's models, surface overrides, bone
// overrides and bolts in one flat little-endian buffer (zone memory,
// TAG_MORROW2), written and read field by field. A buffer is meaningful
// only inside the process that wrote it; loading trusts it (it has no
// length), so only buffers from M2_SaveMorrow2Models may be loaded.
#include "models/m2_api.h"
#include "models/m2_bonecache.h"

namespace {

#define M2_SAVE_BLOCK 116  // modelIndex .. flags
#define M2_SAVE_MODEL_FIXED (M2_SAVE_BLOCK + 12)
#define M2_SAVE_SURFACE 24
#define M2_SAVE_BONE 744
#define M2_SAVE_BOLT 16

struct Writer {
    byte *p;
    void I32(int32_t v) {
        memcpy(p, &v, 4);
        p += 4;
    }
    void U32(uint32_t v) { I32((int32_t)v); }
    void F32(float v) {
        memcpy(p, &v, 4);
        p += 4;
    }
    void Matrix(const mdxaBone_s &m) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) F32(m.matrix[r][c]);
    }
    void Bytes(const void *src, int n) {
        memcpy(p, src, (size_t)n);
        p += n;
    }
};

struct Reader {
    const byte *p;
    int32_t I32() {
        int32_t v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    uint32_t U32() { return (uint32_t)I32(); }
    float F32() {
        float v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    void Matrix(mdxaBone_s &m) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) m.matrix[r][c] = F32();
    }
    void Bytes(void *dst, int n) {
        memcpy(dst, p, (size_t)n);
        p += n;
    }
};

void WriteBlock(Writer &w, const CMorrow2Info &m) {
    w.I32(m.mModelindex);
    w.I32(m.mCustomShader);
    w.I32(m.mCustomSkin);
    w.I32(m.mModelBoltLink);
    w.I32(m.mSurfaceRoot);
    w.I32(m.mLodBias);
    w.I32(m.mNewOrigin);
    w.I32(m.mGoreSetTag);
    w.I32(m.mModel);
    w.Bytes(m.mFileName, MAX_KPATH);
    w.I32(m.mAnimFrameDefault);
    w.I32(m.mSkelFrameNum);
    w.I32(m.mMeshFrameNum);
    w.U32(m.mFlags);
}

void ReadBlock(Reader &r, CMorrow2Info &m) {
    m.mModelindex = r.I32();
    m.mCustomShader = r.I32();
    m.mCustomSkin = r.I32();
    m.mModelBoltLink = r.I32();
    m.mSurfaceRoot = r.I32();
    m.mLodBias = r.I32();
    m.mNewOrigin = r.I32();
    m.mGoreSetTag = r.I32();
    m.mModel = r.I32();
    r.Bytes(m.mFileName, MAX_KPATH);
    m.mFileName[MAX_KPATH - 1] = '\0';
    m.mAnimFrameDefault = r.I32();
    m.mSkelFrameNum = r.I32();
    m.mMeshFrameNum = r.I32();
    m.mFlags = r.U32();
}

// The ragdoll and IK state from offset 152. The base-pose pointers are
// stored as 0: the next solver set-up looks them up again.
void WriteRagState(Writer &w, const boneInfo_t &b) {
    auto vec = [&](const vec3_t v) {
        for (int i = 0; i < 3; i++) w.F32(v[i]);
    };
    w.I32(b.ragFrameStamp);
    w.I32(b.ragReserved156);
    vec(b.lastEffectorPos);
    vec(b.effectorVelocity);
    vec(b.lastAngles);
    vec(b.minAngles);
    vec(b.maxAngles);
    vec(b.currentAngles);
    vec(b.ragReserved232);
    vec(b.ragReserved244);
    w.F32(b.radius);
    w.F32(b.weight);
    w.I32(b.ragIndex);
    vec(b.rootOffset);
    w.I32(b.ragStartTime);
    w.I32(b.ragReserved284);
    w.I32(b.settleTimer);
    w.I32(b.settleTimer2);
    w.U32(b.ragFlags);
    w.I32(b.ragReserved300);
    w.Matrix(b.startMatrix);
    w.Bytes(b.ragdollState352, (int)sizeof(b.ragdollState352));
    vec(b.startOrigin);
    w.Bytes(b.ragdollState460, (int)sizeof(b.ragdollState460));
    vec(b.lastShotDir);
    w.I32(0);  // basePose
    w.I32(0);  // basePoseInv
    w.Bytes(b.ragdollState492, (int)sizeof(b.ragdollState492));
    w.Matrix(b.ragOverrideMatrix);
    w.Bytes(b.ragdollState552, (int)sizeof(b.ragdollState552));
    vec(b.refOrigin);
    w.Bytes(b.ragdollState612, (int)sizeof(b.ragdollState612));
    vec(b.ikGoal);
    w.F32(b.ikSpeed);
    vec(b.settleVelocity);
    w.F32(b.gravityFactor);
    w.I32(b.solidCount);
    w.Bytes(&b.settled, 1);
    w.Bytes(&b.snapped, 1);
    w.Bytes(b.ragPad658, 2);
    w.I32(b.parentEffector);
    w.F32(b.pelvisYawOffset);
    w.F32(b.gradientSpeed);
    vec(b.goalSpot);
    w.Bytes(&b.hasGoalSpot, 1);
    w.Bytes(b.ragPad685, 3);
    w.Matrix(b.animFrameMatrix);
    w.I32(b.animFrameMatrixFrame);
    w.I32(b.airFrame);
}

void ReadRagState(Reader &r, boneInfo_t &b) {
    auto vec = [&](vec3_t v) {
        for (int i = 0; i < 3; i++) v[i] = r.F32();
    };
    b.ragFrameStamp = r.I32();
    b.ragReserved156 = r.I32();
    vec(b.lastEffectorPos);
    vec(b.effectorVelocity);
    vec(b.lastAngles);
    vec(b.minAngles);
    vec(b.maxAngles);
    vec(b.currentAngles);
    vec(b.ragReserved232);
    vec(b.ragReserved244);
    b.radius = r.F32();
    b.weight = r.F32();
    b.ragIndex = r.I32();
    vec(b.rootOffset);
    b.ragStartTime = r.I32();
    b.ragReserved284 = r.I32();
    b.settleTimer = r.I32();
    b.settleTimer2 = r.I32();
    b.ragFlags = r.U32();
    b.ragReserved300 = r.I32();
    r.Matrix(b.startMatrix);
    r.Bytes(b.ragdollState352, (int)sizeof(b.ragdollState352));
    vec(b.startOrigin);
    r.Bytes(b.ragdollState460, (int)sizeof(b.ragdollState460));
    vec(b.lastShotDir);
    r.I32();
    r.I32();
    b.basePose = b.basePoseInv = nullptr;
    r.Bytes(b.ragdollState492, (int)sizeof(b.ragdollState492));
    r.Matrix(b.ragOverrideMatrix);
    r.Bytes(b.ragdollState552, (int)sizeof(b.ragdollState552));
    vec(b.refOrigin);
    r.Bytes(b.ragdollState612, (int)sizeof(b.ragdollState612));
    vec(b.ikGoal);
    b.ikSpeed = r.F32();
    vec(b.settleVelocity);
    b.gravityFactor = r.F32();
    b.solidCount = r.I32();
    r.Bytes(&b.settled, 1);
    r.Bytes(&b.snapped, 1);
    r.Bytes(b.ragPad658, 2);
    b.parentEffector = r.I32();
    b.pelvisYawOffset = r.F32();
    b.gradientSpeed = r.F32();
    vec(b.goalSpot);
    r.Bytes(&b.hasGoalSpot, 1);
    r.Bytes(b.ragPad685, 3);
    r.Matrix(b.animFrameMatrix);
    b.animFrameMatrixFrame = r.I32();
    b.airFrame = r.I32();
}

void WriteBone(Writer &w, const boneInfo_t &b) {
    w.I32(b.boneNumber);
    w.Matrix(b.matrix);
    w.U32(b.flags);
    w.I32(b.startFrame);
    w.I32(b.endFrame);
    w.I32(b.startTime);
    w.I32(b.pauseTime);
    w.F32(b.animSpeed);
    w.F32(b.blendFrame);
    w.I32(b.blendLerpFrame);
    w.I32(b.blendTime);
    w.I32(b.blendStart);
    w.I32(b.boneBlendTime);
    w.I32(b.boneBlendStart);
    w.I32(b.animSetTime);
    w.Matrix(b.newMatrix);
    WriteRagState(w, b);
}

void ReadBone(Reader &r, boneInfo_t &b) {
    b.boneNumber = r.I32();
    r.Matrix(b.matrix);
    b.flags = r.U32();
    b.startFrame = r.I32();
    b.endFrame = r.I32();
    b.startTime = r.I32();
    b.pauseTime = r.I32();
    b.animSpeed = r.F32();
    b.blendFrame = r.F32();
    b.blendLerpFrame = r.I32();
    b.blendTime = r.I32();
    b.blendStart = r.I32();
    b.boneBlendTime = r.I32();
    b.boneBlendStart = r.I32();
    b.animSetTime = r.I32();
    r.Matrix(b.newMatrix);
    ReadRagState(r, b);
}

}  // namespace

kboolean M2API_SaveMorrow2Models(CMorrow2Info_v &ghoul2, char **buffer, int *size) {
    if (!ghoul2.IsValid() || !ghoul2.size()) {
        *buffer = (char *)ri->Malloc(4, TAG_MORROW2, ktrue, 4);
        *size = 4;
        return ktrue;
    }
    int total = 4;
    for (int i = 0; i < ghoul2.size(); i++) {
        const CMorrow2Info &m = ghoul2[i];
        total += M2_SAVE_MODEL_FIXED + M2_SAVE_SURFACE * (int)m.mSlist.size() + M2_SAVE_BONE * (int)m.mBlist.size() +
                 M2_SAVE_BOLT * (int)m.mBltlist.size();
    }
    byte *out = (byte *)ri->Malloc(total, TAG_MORROW2, ktrue, 4);
    Writer w{out};
    w.I32(ghoul2.size());
    for (int i = 0; i < ghoul2.size(); i++) {
        const CMorrow2Info &m = ghoul2[i];
        WriteBlock(w, m);
        w.I32((int32_t)m.mSlist.size());
        for (const surfaceInfo_t &s : m.mSlist) {
            w.I32(s.offFlags);
            w.I32(s.surfaceIndex);
            w.F32(s.genBaryJ);
            w.F32(s.genBaryI);
            w.I32(s.genPolySurface);
            w.I32(s.genLod);
        }
        w.I32((int32_t)m.mBlist.size());
        for (const boneInfo_t &b : m.mBlist) WriteBone(w, b);
        w.I32((int32_t)m.mBltlist.size());
        for (const boltInfo_t &b : m.mBltlist) {
            w.I32(b.boneNumber);
            w.I32(b.surfaceNumber);
            w.I32(b.surfaceType);
            w.I32(b.useCount);
        }
    }
    *buffer = (char *)out;
    *size = total;
    return ktrue;
}

void M2API_LoadMorrow2Models(CMorrow2Info_v &ghoul2, char *buffer) {
    Reader r{(const byte *)buffer};
    int n = r.I32();
    if (n < 0) n = 0;
    if (ghoul2.mItem && !ghoul2.IsValid()) ghoul2.mItem = 0;  // a stale id takes a new slot
    if (n == 0 && ghoul2.mItem == 0) return;
    if (n > 0 && ghoul2.mItem == 0) ghoul2.mItem = TheMorrow2InfoArray().New();
    ghoul2.resize(n);
    for (int l = 0; l < n && ghoul2.IsValid(); l++) {
        CMorrow2Info &m = ghoul2[l];
        m.mValid = false;
        ReadBlock(r, m);
        if (m.mModelindex != -1 && m.mFileName[0]) {
            m.mModelindex = l;
            M2_SetupModelPointers(&m);
        }
        m.mSlist.resize((size_t)r.I32());
        for (surfaceInfo_t &s : m.mSlist) {
            s.offFlags = r.I32();
            s.surfaceIndex = r.I32();
            s.genBaryJ = r.F32();
            s.genBaryI = r.F32();
            s.genPolySurface = r.I32();
            s.genLod = r.I32();
        }
        m.mBlist.resize((size_t)r.I32());
        for (boneInfo_t &b : m.mBlist) ReadBone(r, b);
        m.mBltlist.resize((size_t)r.I32());
        for (boltInfo_t &b : m.mBltlist) {
            b.boneNumber = r.I32();
            b.surfaceNumber = r.I32();
            b.surfaceType = r.I32();
            b.useCount = r.I32();
        }
    }
}

void M2API_FreeSaveBuffer(char *buffer) { ri->Free(buffer); }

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
            if (!other) {
                own.newMatrix = own.matrix;
                continue;
            }
            if (own.boneNumber == -1 || !(own.flags & (BONEFLAG_ANGLES_PREMULT | BONEFLAG_ANGLES_POSTMULT |
                                                        BONEFLAG_ANGLES_REPLACE)))
                continue;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 4; c++)
                    own.newMatrix.matrix[r][c] =
                        own.matrix.matrix[r][c] + (other->matrix.matrix[r][c] - own.matrix.matrix[r][c]) * fraction;
        }
    }
}

void M2API_FillSaveSlots(refapi_s &re) {
    re.M2API_SaveMorrow2Models = M2API_SaveMorrow2Models;
    re.M2API_LoadMorrow2Models = M2API_LoadMorrow2Models;
    re.M2API_FreeSaveBuffer = M2API_FreeSaveBuffer;
}
