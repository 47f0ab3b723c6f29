// The two views of the world's entities: the BSP entity store (the map's
// entity text as key/value pairs by entity index) and the mirror of the
// game's entities that the game module updates every frame, which links
// each entity into the areas it touches. Also the thin layer through which
// area awareness asks the engine for traces, contents and model bounds.
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Entity 0 is never filled in, and numentities is one past the last used index: 1 after parsing an
// empty text, 0 once freed. The store owns dentdata and every pair's key and value.
static bsp_world_s bspworld;

const bsp_world_s &AAS_BSPWorld(void) { return bspworld; }

// ---- the engine --------------------------------------------------------------

bsp_trace_s AAS_Trace(vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int passent, int contentmask) {
    bsp_trace_s bsptrace;
    memset(&bsptrace, 0, sizeof(bsptrace));  // the server leaves some fields unwritten
    BotImport().Trace(&bsptrace, start, mins, maxs, end, passent, contentmask);
    return bsptrace;
}

int AAS_PointContents(float *point) { return BotImport().PointContents(point); }

// The trace is both input and output: it holds the nearest hit so far and is replaced only by a
// strictly nearer one. Against a fraction of 0.5, a hit at 0.3 replaces it and returns 1, while
// another at 0.5 changes nothing.
int AAS_EntityCollision(int entnum, vec3_t start, vec3_t boxmins, vec3_t boxmaxs, vec3_t end, int contentmask,
                        bsp_trace_s *trace) {
    bsp_trace_s enttrace;
    memset(&enttrace, 0, sizeof(enttrace));
    BotImport().EntityTrace(&enttrace, start, boxmins, boxmaxs, end, entnum, contentmask);
    if (enttrace.fraction < trace->fraction) {
        *trace = enttrace;
        return 1;
    }
    return 0;
}

kboolean AAS_inPVS(vec3_t p1, vec3_t p2) { return BotImport().inPVS(p1, p2) ? ktrue : kfalse; }
// Every pair of points counts as within hearing, so this never rules anything out.
kboolean AAS_inPHS(vec3_t, vec3_t) { return ktrue; }

// The pointers go straight through, including the null origin AAS_UpdateEntity passes when it only
// wants the bounds.
void AAS_BSPModelMinsMaxsOrigin(int modelnum, vec3_t angles, vec3_t mins, vec3_t maxs, vec3_t origin) {
    BotImport().BSPModelMinsMaxsOrigin(modelnum, angles, mins, maxs, origin);
}

// No leaf links are kept.
void *AAS_BSPLinkEntity(vec3_t, vec3_t, int, int) { return nullptr; }
void AAS_UnlinkFromBSPLeaves(void *) {}
// Reports no entities and leaves the caller's list unwritten.
int AAS_BoxEntities(vec3_t, vec3_t, int *, int) { return 0; }
int AAS_BSPTraceLight(vec3_t, vec3_t, vec3_t, int *, int *, int *) { return 0; }

// ---- the BSP entity store --------------------------------------------------------

void AAS_FreeBSPEntities(void) {
    for (int i = 1; i < bspworld.numentities; i++) {
        for (bsp_epair_s *epair = bspworld.entities[i].epairs, *next; epair; epair = next) {
            // Read before the pair is freed, as the link lives inside it.
            next = epair->next;
            // A pair whose parsing failed may have no key or no value.
            if (epair->key) FreeMemory(epair->key);
            if (epair->value) FreeMemory(epair->value);
            FreeMemory(epair);
        }
        bspworld.entities[i].epairs = nullptr;
    }
    bspworld.numentities = 0;
}

// The entities go first: clearing the structure wipes the list heads through which their pairs are
// found. Afterwards the store also counts as not loaded.
void AAS_DumpBSPData(void) {
    AAS_FreeBSPEntities();
    if (bspworld.dentdata) FreeMemory(bspworld.dentdata);
    memset(&bspworld, 0, sizeof(bspworld));
}

// The copy belongs to the caller, and null comes back when the memory could not be had.
static char *AAS_CopyText(const char *text) {
    const size_t length = strlen(text) + 1;
    char *copy = (char *)GetHunkMemory(length);
    if (copy) memcpy(copy, text, length);
    return copy;
}

// The entity text as "{ "key" "value" ... }" blocks; index 1 is the first.
// A malformed text empties the store (still marked loaded).
void AAS_ParseBSPEntities(void) {
    // entdatasize includes the terminating zero, which is not part of the script.
    script_s *script = LoadScriptMemory(bspworld.dentdata, bspworld.entdatasize - 1, "entdata");
    if (!script) return;
    // Key and value are two strings side by side, so joining neighboring strings would merge
    // "classname" "light" into one token. Backslashes in values are kept as ordinary characters.
    SetScriptFlags(script, SCRIPTFLAG_NOSTRINGCONCAT | SCRIPTFLAG_NOESCAPECHARS);
    bspworld.numentities = 1;
    token_s token;
    bool failed = false;
    while (!failed && PS_ReadToken(script, &token)) {
        if (strcmp(token.text, "{")) {
            ScriptError(script, "invalid %s", token.text);
            failed = true;
            break;
        }
        // Not treated as a failure: the entities read so far stay in the store.
        if (bspworld.numentities >= MAX_BSPENTITIES) {
            BotImport().Print(BOTPRINT_MESSAGE, "too many entities in BSP file\n");
            break;
        }
        // Counted before its pairs are read, so that AAS_FreeBSPEntities also reaches an entity
        // that fails halfway.
        bsp_entity_s *ent = &bspworld.entities[bspworld.numentities++];
        ent->epairs = nullptr;
        for (;;) {
            if (!PS_ReadToken(script, &token)) {
                ScriptError(script, "missing }");
                failed = true;
                break;
            }
            if (!strcmp(token.text, "}")) break;
            // Cleared memory leaves key and value null until they are set, which is what the
            // freeing code tests.
            bsp_epair_s *epair = (bsp_epair_s *)GetClearedHunkMemory(sizeof(bsp_epair_s));
            if (!epair) {
                failed = true;
                break;
            }
            // Linked in before it is filled, so a failure in any step below still leaves the pair
            // where it can be freed.
            epair->next = ent->epairs;
            ent->epairs = epair;
            if (token.type != TOKENTYPE_STRING) {
                ScriptError(script, "invalid %s", token.text);
                failed = true;
                break;
            }
            StripDoubleQuotes(token.text);
            epair->key = AAS_CopyText(token.text);
            if (!PS_ExpectTokenType(script, TOKENTYPE_STRING, 0, &token)) {
                failed = true;
                break;
            }
            StripDoubleQuotes(token.text);
            epair->value = AAS_CopyText(token.text);
            if (!epair->key || !epair->value) {
                failed = true;
                break;
            }
        }
    }
    // Drops everything read, the complete entities included, and sets the count to 0.
    if (failed) AAS_FreeBSPEntities();
    FreeScript(script);
}

// Replaces whatever was loaded before. The return value is 0 whatever happens.
int AAS_LoadBSPFile(void) {
    AAS_DumpBSPData();
    const char *text = BotImport().BSPEntityData();
    // No text is handled as an empty one, so the size below is at least 1 and the parser simply
    // finds no entities.
    if (!text) text = "";
    bspworld.entdatasize = (int)strlen(text) + 1;
    bspworld.dentdata = (char *)GetClearedHunkMemory((size_t)bspworld.entdatasize);
    if (bspworld.dentdata) {
        memcpy(bspworld.dentdata, text, (size_t)bspworld.entdatasize);
        AAS_ParseBSPEntities();
    }
    // Set even when the memory for the text could not be had; the store is then loaded but empty.
    bspworld.loaded = ktrue;
    return 0;
}

// Index 0 is refused too, since the first entity is 1.
int AAS_BSPEntityInRange(int ent) {
    if (ent <= 0 || ent >= bspworld.numentities) {
        BotImport().Print(BOTPRINT_MESSAGE, "bsp entity out of range\n");
        return 0;
    }
    return 1;
}

// Start with 0 and go on until 0 comes back. With numentities at 3 the results are 1, 2, 0.
int AAS_NextBSPEntity(int ent) {
    ent++;
    if (ent >= 1 && ent < bspworld.numentities) return ent;
    return 0;
}

// The pairs are kept newest first, so this is the key's last occurrence.
static const char *AAS_EpairValue(int ent, const char *key) {
    for (bsp_epair_s *epair = bspworld.entities[ent].epairs; epair; epair = epair->next) {
        if (epair->key && !strcmp(epair->key, key)) return epair->value;
    }
    return nullptr;
}

int AAS_ValueForBSPEpairKey(int ent, char *key, char *value, int size) {
    if (size < 1) return 0;  // the caller's size: nothing may be written
    // Emptied before the checks, so a failed lookup leaves an empty string and not old contents.
    value[0] = '\0';
    if (!AAS_BSPEntityInRange(ent)) return 0;
    const char *found = AAS_EpairValue(ent, key);
    if (!found) return 0;
    strncpy(value, found, (size_t)size - 1);
    // strncpy writes no terminator when the text fills the space. With size 4, "light" is cut to
    // "lig" and this line ends it.
    value[size - 1] = '\0';
    return 1;
}

// The result tells whether the key exists, not whether three numbers were read. Missing components
// stay zero: "10 20" gives (10, 20, 0) and returns 1.
int AAS_VectorForBSPEpairKey(int ent, char *key, float *v) {
    VectorClear(v);
    char buf[128];
    if (!AAS_ValueForBSPEpairKey(ent, key, buf, sizeof(buf))) return 0;
    double v1 = 0, v2 = 0, v3 = 0;
    sscanf(buf, "%lf %lf %lf", &v1, &v2, &v3);
    v[0] = (float)v1;
    v[1] = (float)v2;
    v[2] = (float)v3;
    return 1;
}

// A value that isn't a number gives 0 with a return of 1; a missing key gives 0 with a return of
// 0.
int AAS_FloatForBSPEpairKey(int ent, char *key, float *value) {
    *value = 0;
    char buf[128];
    if (!AAS_ValueForBSPEpairKey(ent, key, buf, sizeof(buf))) return 0;
    *value = (float)atof(buf);
    return 1;
}

// Reading stops at the first character that isn't part of an integer, so "12.7" gives 12.
int AAS_IntForBSPEpairKey(int ent, char *key, int *value) {
    *value = 0;
    char buf[128];
    if (!AAS_ValueForBSPEpairKey(ent, key, buf, sizeof(buf))) return 0;
    *value = atoi(buf);
    return 1;
}

// ---- the entity mirror ---------------------------------------------------------

static bool ValidMirrorNumber(int entnum) { return entnum >= 0 && entnum < aasworld.entities.count; }

// The pointers are cleared along with the links, so no later unlink is handed links that are
// already gone.
static void AAS_UnlinkEntity(aas_entity_s *ent) {
    AAS_UnlinkFromAreas(ent->areas);
    ent->areas = nullptr;
    AAS_UnlinkFromBSPLeaves(ent->leaves);
    ent->leaves = nullptr;
}

// Copies the game's state for one entity into the mirror. Relinking into areas is done only when
// something that affects the entity's place or extent has changed, or in the first frame.
int AAS_UpdateEntity(int entnum, bot_entitystate_s *state) {
    if (!aasworld.loaded) {
        BotImport().Print(BOTPRINT_MESSAGE, "AAS_UpdateEntity: not loaded\n");
        return BOTLIBERR_NOAASFILE;
    }
    if (!ValidMirrorNumber(entnum)) return BOTLIBERR_INVALIDENTITYNUMBER;
    aas_entity_s *ent = &aasworld.entities[entnum];
    // A null state only takes the entity out of its areas; the fields copied earlier stay as they
    // were.
    if (!state) {
        AAS_UnlinkEntity(ent);
        return BOTLIBERR_NOERROR;
    }
    // Must be computed before ltime is overwritten below. If the last update was at 10.0 and the
    // time is now 10.5, it becomes 0.5.
    ent->i.update_time = AAS_Time() - ent->i.ltime;
    ent->i.type = state->type;
    ent->i.flags = state->flags;
    ent->i.ltime = AAS_Time();
    // The mirror's origin is still the one from the previous update here; the new one is stored
    // further down.
    VectorCopy(ent->i.origin, ent->i.lastvisorigin);
    VectorCopy(state->old_origin, ent->i.old_origin);
    ent->i.solid = state->solid;
    ent->i.groundent = state->groundent;
    ent->i.modelindex = state->modelindex;
    ent->i.modelindex2 = state->modelindex2;
    ent->i.frame = state->frame;
    ent->i.event = state->event;
    ent->i.eventParm = state->eventParm;
    ent->i.powerups = state->powerups;
    ent->i.weapon = state->weapon;
    ent->i.legsAnim = state->legsAnim;
    ent->i.torsoAnim = state->torsoAnim;
    ent->i.number = entnum;
    ent->i.valid = ktrue;
    // In frame 1 every entity is linked, even if its state equals what the mirror already holds.
    bool relink = aasworld.numframes == 1;
    if (ent->i.solid == SOLID_BSP) {
        // Turning a BSP model changes the space it takes up, so new angles force a relink. For a
        // box entity they are merely copied.
        if (!VectorCompare(state->angles, ent->i.angles)) {
            VectorCopy(state->angles, ent->i.angles);
            relink = true;
        }
        // The bounds come from the model at these angles, not from the state's mins and maxs.
        AAS_BSPModelMinsMaxsOrigin(ent->i.modelindex, ent->i.angles, ent->i.mins, ent->i.maxs, nullptr);
    } else if (ent->i.solid == SOLID_BBOX) {
        if (!VectorCompare(state->mins, ent->i.mins) || !VectorCompare(state->maxs, ent->i.maxs)) {
            VectorCopy(state->mins, ent->i.mins);
            VectorCopy(state->maxs, ent->i.maxs);
            relink = true;
        }
        VectorCopy(state->angles, ent->i.angles);
    }
    if (!VectorCompare(state->origin, ent->i.origin)) {
        VectorCopy(state->origin, ent->i.origin);
        relink = true;
    }
    // The world is never linked into areas, though its fields are updated like any other entity's.
    if (!relink || entnum == ENTITYNUM_WORLD) return BOTLIBERR_NOERROR;
    vec3_t absmins, absmaxs;
    // The linking calls take bounds in world coordinates, while the mirror keeps them relative to
    // the origin.
    VectorAdd(ent->i.mins, ent->i.origin, absmins);
    VectorAdd(ent->i.maxs, ent->i.origin, absmaxs);
    // The old links must go before the pointer is overwritten, or nothing would refer to them any
    // more.
    AAS_UnlinkFromAreas(ent->areas);
    ent->areas = AAS_LinkEntityClientBBox(absmins, absmaxs, entnum, PRESENCE_NORMAL);
    AAS_UnlinkFromBSPLeaves(ent->leaves);
    ent->leaves = AAS_BSPLinkEntity(absmins, absmaxs, entnum, 0);
    return BOTLIBERR_NOERROR;
}

// On failure the caller gets a fully zeroed structure, so its valid field reads as false.
void AAS_EntityInfo(int entnum, aas_entityinfo_s *info) {
    if (!aasworld.initialized) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityInfo: aasworld not initialized\n");
        memset(info, 0, sizeof(*info));
        return;
    }
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityInfo: entnum %d out of range\n", entnum);
        memset(info, 0, sizeof(*info));
        return;
    }
    // The caller gets a snapshot that later updates do not change.
    memcpy(info, &aasworld.entities[entnum].i, sizeof(*info));
}

// A bad number clears the origin, so the caller never reads an unset vector.
void AAS_EntityOrigin(int entnum, vec3_t origin) {
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityOrigin: entnum %d out of range\n", entnum);
        VectorClear(origin);
        return;
    }
    VectorCopy(aasworld.entities[entnum].i.origin, origin);
}

int AAS_EntityModelindex(int entnum) {
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityModelindex: entnum %d out of range\n", entnum);
        return 0;
    }
    return aasworld.entities[entnum].i.modelindex;
}

int AAS_EntityType(int entnum) {
    if (!aasworld.initialized) return 0;
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityType: entnum %d out of range\n", entnum);
        return 0;
    }
    return aasworld.entities[entnum].i.type;
}

// Returns the same field as AAS_EntityModelindex, but gives 0 without a message while the world is
// not initialized.
int AAS_EntityModelNum(int entnum) {
    if (!aasworld.initialized) return 0;
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntityModelNum: entnum %d out of range\n", entnum);
        return 0;
    }
    return aasworld.entities[entnum].i.modelindex;
}

// On failure neither vector is written, unlike AAS_EntityOrigin, so callers need to set them
// beforehand if they go on using them.
void AAS_EntitySize(int entnum, vec3_t mins, vec3_t maxs) {
    if (!aasworld.initialized) return;
    if (!ValidMirrorNumber(entnum)) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_EntitySize: entnum %d out of range\n", entnum);
        return;
    }
    VectorCopy(aasworld.entities[entnum].i.mins, mins);
    VectorCopy(aasworld.entities[entnum].i.maxs, maxs);
}

// The number is the caller's to check.
void AAS_EntityBSPData(int entnum, bsp_entdata_s *entdata) {
    const aas_entityinfo_s &i = aasworld.entities[entnum].i;
    VectorCopy(i.origin, entdata->origin);
    VectorCopy(i.angles, entdata->angles);
    VectorAdd(i.origin, i.mins, entdata->absmins);
    VectorAdd(i.origin, i.maxs, entdata->absmaxs);
    entdata->solid = i.solid;
    // Model numbers here are one below the model index: index 5 gives 4, and an entity with index
    // 0 gives -1.
    entdata->modelnum = i.modelindex - 1;
}

// The number is compared with the mirror's modelindex as it stands, without the one subtracted in
// AAS_EntityBSPData. The first matching mover wins, and origin is left alone when there is none.
int AAS_OriginOfMoverWithModelNum(int modelnum, vec3_t origin) {
    for (int i = 0; i < aasworld.entities.count; i++) {
        const aas_entityinfo_s &info = aasworld.entities[i].i;
        if (info.type == ET_MOVER && info.modelindex == modelnum) {
            VectorCopy(info.origin, origin);
            return 1;
        }
    }
    return 0;
}

// Returns 0 when nothing matches, which is also the number of the first entity.
int AAS_NearestEntity(vec3_t origin, int modelindex) {
    int bestentnum = 0;
    float bestdist = 99999;
    for (int i = 0; i < aasworld.entities.count; i++) {
        const aas_entityinfo_s &info = aasworld.entities[i].i;
        if (info.modelindex != modelindex) continue;
        vec3_t dir;
        VectorSubtract(info.origin, origin, dir);
        // Only the horizontal offsets are limited. An entity at (30, 30, 100) from the point is
        // considered, one at (41, 0, 0) is not; height counts only through the distance.
        if (std::fabs(dir[0]) < 40 && std::fabs(dir[1]) < 40) {
            const float dist = VectorLength(dir);
            // A strict comparison, so of two equally near entities the lower number is kept.
            if (dist < bestdist) {
                bestdist = dist;
                bestentnum = i;
            }
        }
    }
    return bestentnum;
}

int AAS_NextEntity(int entnum) {
    if (!aasworld.loaded) return 0;
    // Any negative number starts the walk at entity 0. Passing 0 starts at 1, so a walk meant to
    // include entity 0 has to begin with a negative number. The 0 returned at the end looks the
    // same as entity 0.
    if (entnum < 0) entnum = -1;
    while (++entnum < aasworld.entities.count) {
        if (aasworld.entities[entnum].i.valid) return entnum;
    }
    return 0;
}

// Only forgets the pointers and releases no links, so it fits when the links themselves have been
// or will be discarded as a whole.
void AAS_ResetEntityLinks(void) {
    for (int i = 0; i < aasworld.entities.count; i++) {
        aasworld.entities[i].areas = nullptr;
        aasworld.entities[i].leaves = nullptr;
    }
}

// First half of a sweep: all entities are marked invalid, AAS_UpdateEntity marks those it is given
// a state for as valid again, and AAS_UnlinkInvalidEntities then takes the rest out of their
// areas.
void AAS_InvalidateEntities(void) {
    for (int i = 0; i < aasworld.entities.count; i++) {
        aasworld.entities[i].i.valid = kfalse;
        aasworld.entities[i].i.number = i;
    }
}

// Has to run after the updates; straight after AAS_InvalidateEntities it would unlink every
// entity.
void AAS_UnlinkInvalidEntities(void) {
    for (int i = 0; i < aasworld.entities.count; i++) {
        if (!aasworld.entities[i].i.valid) AAS_UnlinkEntity(&aasworld.entities[i]);
    }
}
