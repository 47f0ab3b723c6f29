// The bot library over a generated level: the BSP loaded into the collision
// model (the import's traces, contents and model bounds answer from it, with
// one test entity box the entity trace can hit) and the area file from the
// same description in the game directory.
#pragma once

#include "botlib/aas/aas_world.h"
#include "collision/cm_public.h"
#include "tests/botlib/botlib_fixture.h"
#include "tests/support/aas_writer.h"

#include <cstdio>
#include <string>

namespace bottest {

// The one entity the fake entity trace knows: a box at an origin.
struct TestEntity {
    int number = -1;
    vec3_t origin, mins, maxs;
};
inline TestEntity &Entity() {
    static TestEntity ent;
    return ent;
}

inline void CopyTrace(const trace_s &tr, bsp_trace_s *bt) {
    bt->allsolid = tr.allsolid;
    bt->startsolid = tr.startsolid;
    bt->fraction = tr.fraction;
    VectorCopy(tr.endpos, bt->endpos);
    bt->plane = tr.plane;
    bt->surface.value = tr.surfaceFlags;
    bt->ent = tr.entityNum;
}

inline int WorldTrace(bsp_trace_s *bt, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int, int mask) {
    trace_s tr;
    CM_BoxTrace(&tr, start, end, mins, maxs, 0, mask, 0);
    CopyTrace(tr, bt);
    bt->ent = tr.fraction < 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    return bt->ent;
}

inline int EntityTrace(bsp_trace_s *bt, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int entnum, int) {
    trace_s tr;
    memset(&tr, 0, sizeof(tr));
    tr.fraction = 1;
    VectorCopy(end, tr.endpos);
    tr.entityNum = ENTITYNUM_NONE;
    const TestEntity &e = Entity();
    if (entnum == e.number) {
        vec3_t absmins, absmaxs;
        VectorAdd(e.origin, e.mins, absmins);
        VectorAdd(e.origin, e.maxs, absmaxs);
        clipHandle_t box = CM_TempBoxModel(absmins, absmaxs, 0);
        CM_BoxTrace(&tr, start, end, mins, maxs, box, -1, 0);  // the box's own contents
        if (tr.fraction < 1 || tr.startsolid) tr.entityNum = entnum;
    }
    CopyTrace(tr, bt);
    return bt->ent;
}

inline int PointContents(vec3_t point) { return CM_PointContents(point, 0); }
inline char *EntityData(void) { return CM_EntityString(); }
inline void ModelBounds(int model, vec3_t, vec3_t mins, vec3_t maxs, vec3_t origin) {
    vec3_t bmins, bmaxs;
    CM_ModelBounds(CM_InlineModel(model), bmins, bmaxs);
    if (mins) VectorCopy(bmins, mins);
    if (maxs) VectorCopy(bmaxs, maxs);
    if (origin) VectorClear(origin);
}

class AreaWorld : public BotLib {
protected:
    void customise(botlib_import_s *import) override {
        import->Trace = WorldTrace;
        import->EntityTrace = EntityTrace;
        import->PointContents = PointContents;
        import->BSPEntityData = EntityData;
        import->BSPModelMinsMaxsOrigin = ModelBounds;
        Entity() = TestEntity();
    }
    void TearDown() override {
        BotLib::TearDown();
        for (const std::string &path : written) remove((cmtest::BaseDir() + "/base/" + path).c_str());
        written.clear();
    }
    void writeGameFile(const std::string &qpath, const std::vector<uint8_t> &bytes) {
        cmtest::WriteGameFile(qpath, bytes);
        written.push_back(qpath);
    }
    // The BSP into the collision model, the area file beside it, the library
    // set up and the map loaded; the map load's code.
    int loadLevel(const std::string &name, const aasw::Desc &desc, const std::vector<uint8_t> *aas = nullptr) {
        int checksum = 0;
        cmtest::LoadMap(name, aasw::WriteBsp(desc), &checksum);
        written.push_back(cmtest::MapPath(name));
        writeGameFile("maps/" + name + ".aas", aas ? *aas : aasw::WriteAas(desc));
        setVar("sv_mapChecksum", std::to_string(desc.checksum).c_str());
        if (!BotLibGlobals().botlibsetup && exports->BotLibSetup() != 0) return -1;
        return exports->BotLibLoadMap(name.c_str());
    }
    std::vector<std::string> written;
};

}  // namespace bottest
