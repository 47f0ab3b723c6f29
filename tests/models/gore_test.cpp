// Gore sets: reference counts through copies and clears, mark counts, and
// the tag groups of requests.
#include "models/m2_api.h"
#include "models/m2_gore.h"
#include "tests/models/model_fixture.h"

namespace {

TEST(GoreSets, CopiesShareAndClearsRelease) {
    mdltest::Start();
    mdltest::WriteFile("models/g.mrm", mdxw::WriteMrm(mdxw::SimpleMesh("*default")));
    mdltest::NewLevel();
    CMorrow2Info_v *source = nullptr;
    ASSERT_EQ(M2API_InitMorrow2Model(&source, "models/g.mrm", 0, 0, 0, 0, 0), 0);
    CGoreSet *set = NewGoreSet();
    int id = set->mMyGoreSetTag;
    ResetGoreTag();
    int tag = AllocGoreRecord();
    EXPECT_EQ(tag, 256);  // a request's tags start a fresh group of 256
    set->mGoreRecords.insert({0, SGoreSurface{}});
    set->mGoreRecords.rbegin()->second.myTag = tag;
    (*source)[0].mGoreSetTag = id;
    EXPECT_EQ(M2API_GetNumGoreMarks(*source, 0), 1);
    EXPECT_EQ(M2API_GetNumGoreMarks(*source, 1), 0);

    CMorrow2Info_v copy;
    M2API_CopyMorrow2Instance(*source, copy, 0);
    EXPECT_EQ(set->mRefCount, 2);
    CMorrow2Info_v specific;
    M2API_CopySpecificM2Model(*source, 0, specific, 0);
    EXPECT_EQ(set->mRefCount, 3);
    M2API_ClearSkinGore(specific);
    M2API_ClearSkinGore(copy);
    EXPECT_EQ(FindGoreSet(id), set);
    EXPECT_EQ(set->mRefCount, 1);
    EXPECT_EQ(M2API_GetNumGoreMarks(copy, 0), 0);
    EXPECT_NE(FindGoreRecord(tag), nullptr);
    M2API_ClearSkinGore(*source);
    EXPECT_EQ(FindGoreSet(id), nullptr);
    EXPECT_EQ(FindGoreRecord(tag), nullptr);
    copy.free();
    specific.free();
    M2API_CleanMorrow2Models(&source);
}

TEST(GoreSets, OldestTagGroupsAreEvicted) {
    mdltest::Start();
    ResetGoreTag();
    int first = AllocGoreRecord();
    for (int i = 0; i < 255; i++) AllocGoreRecord();
    ResetGoreTag();
    for (int i = 0; i < 245; i++) AllocGoreRecord();
    EXPECT_NE(FindGoreRecord(first), nullptr);  // 501 records: evicted at the next allocation
    AllocGoreRecord();
    EXPECT_EQ(FindGoreRecord(first), nullptr);
    EXPECT_EQ(FindGoreRecord(first + 255), nullptr);
    EXPECT_NE(FindGoreRecord(first + 256), nullptr);
}

}  // namespace
