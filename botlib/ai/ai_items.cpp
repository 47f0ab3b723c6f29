// The item configuration, the level items of the current map (built from the
// map's entities at map load, kept in step with the game's entities during
// play), the map locations and camp spots, and goal set-up and shutdown.
#include "botlib/aas/aas_bestarea.h"
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_items.h"
#include "botlib/ai/ai_movement.h"
#include "botlib/precomp/pc_local.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Jump pads count only for areas inside the world.
static int GoalAreaJumpPad(int areanum) {
    // Area 0 stands for "no area" and gives 0 here without a lookup. BotUpdateEntityItems relies
    // on that: a dropped item whose goal area came out as 0 is not taken for one lying on a jump
    // pad.
    return areanum > 0 && areanum < AAS_NumAreas() && AAS_AreaJumpPad(areanum);
}

// The initialiser is positional, so the functions must stay in the exact order of the members of
// goalAreaServices_s. Several members share a signature, and the compiler would accept two of
// those swapped. The values after the inner braces leave the shared record without configuration,
// items, locations or camp spots.
static goalItems_s items = {{
    AAS_Loaded,
    AAS_Time,
    AAS_PointAreaNum,
    AAS_PointContents,
    AAS_Trace,
    AAS_DropToFloor,
    AAS_BestReachableArea,
    AAS_BestReachableFromJumpPadArea,
    AAS_AreaReachability,
    GoalAreaJumpPad,
    AAS_AreaTravelTimeToGoalArea,
    BotReachabilityArea,
    AAS_NextEntity,
    AAS_EntityType,
    AAS_EntityInfo,
    AAS_EntityModelindex,
    AAS_PresenceTypeBoundingBox,
}, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr};

goalItems_s &GoalItems(void) { return items; }

// Start of the one block that holds every level item record, kept for freeing it. Single records
// are never freed on their own; they only move between the free list and the level item list.
static levelitem_s *levelitemheap;
// Head of the free records, chained through next alone; prev means nothing while a record is free.
static levelitem_s *freelevelitems;

#define ET_ITEM 2                // the entity type of items
#define DROPPED_ITEM_TIME 30.0f  // seconds a dropped item stays a goal
#define LINK_DISTANCE 30.0f      // an item entity links a map item nearer than this
#define SPAWNFLAG_HANGING 1      // the item hangs where it is placed

// ---- item configuration ----------------------------------------------------

#define IOFS(x) (int)offsetof(iteminfo_s, x)

// Keys an item entry may set, each with its offset in iteminfo_s. The members classname and number
// are missing on purpose: LoadItemConfig fills them from the quoted string before the structure
// and from the running count. The entry with the null name ends the table.
static fielddef_s iteminfo_fields[] = {
    {"name", IOFS(name), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"model", IOFS(model), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"modelindex", IOFS(modelindex), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"type", IOFS(type), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"index", IOFS(index), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"respawntime", IOFS(respawntime), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"mins", IOFS(mins), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {"maxs", IOFS(maxs), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};

static structdef_s iteminfo_struct = {sizeof(iteminfo_s), iteminfo_fields};

// count records of size bytes, or SIZE_MAX when that does not fit.
static size_t ArrayBytes(size_t count, size_t size) { return count > SIZE_MAX / size ? SIZE_MAX : count * size; }

// Reads entries of the form iteminfo "classname" { ... } until the source runs out. Any malformed
// entry makes the whole load fail with null, while a source without entries gives a valid
// configuration of count 0 and a warning. Every way out after the source has been opened frees it
// first.
itemconfig_s *LoadItemConfig(const char *filename) {
    const int max_iteminfo = LibVarCapacity("max_iteminfo", "256");
    char path[64];
    K_strncpyz(path, filename, sizeof(path));
    source_s *source = LoadSourceFileIn("botfiles", path);
    if (!source) return nullptr;
    // ArrayBytes answers SIZE_MAX instead of wrapping, and the next test then refuses any size to
    // which the header can't be added. A huge max_iteminfo thus ends as a failed load, not as a
    // block that is too small.
    const size_t records = ArrayBytes((size_t)max_iteminfo, sizeof(iteminfo_s));
    itemconfig_s *ic = records > SIZE_MAX - sizeof(itemconfig_s)
                           ? nullptr
                           : (itemconfig_s *)GetClearedHunkMemory(sizeof(itemconfig_s) + records);
    if (!ic) {
        FreeSource(source);
        return nullptr;
    }
    // The records start right behind the header in the same block, so the pointer must never be
    // freed by itself.
    ic->iteminfo = (iteminfo_s *)((char *)ic + sizeof(itemconfig_s));
    ic->itemdefcount = 0;
    token_s token;
    while (PC_ReadToken(source, &token)) {
        if (strcmp(token.text, "iteminfo")) {
            SourceError(source, "unknown definition %s", token.text);
            FreeSource(source);
            return nullptr;
        }
        // Tested before the record is touched. With the default of 256 the last usable index is
        // 255, and a 257th entry fails the load.
        if (ic->itemdefcount >= max_iteminfo) {
            SourceError(source, "more than %d item info defined", max_iteminfo);
            FreeSource(source);
            return nullptr;
        }
        iteminfo_s *ii = &ic->iteminfo[ic->itemdefcount];
        memset(ii, 0, sizeof(*ii));
        if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) {
            FreeSource(source);
            return nullptr;
        }
        StripDoubleQuotes(token.text);
        K_strncpyz(ii->classname, token.text, sizeof(ii->classname));
        if (!ReadStructure(source, &iteminfo_struct, (char *)ii)) {
            FreeSource(source);
            return nullptr;
        }
        // The number equals the array index. Level items keep this index in their iteminfo member,
        // and ItemWeightIndex builds its array in the same order, so records must not be reordered
        // after loading.
        ii->number = ic->itemdefcount;
        ic->itemdefcount++;
    }
    FreeSource(source);
    if (!ic->itemdefcount) BotImport().Print(BOTPRINT_WARNING, "no item info loaded\n");
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", path);
    return ic;
}

// Builds an array parallel to the item records, which the caller owns. At least one int is
// allocated, so that an empty configuration still gives a non-null result and null can only mean
// that memory ran out.
int *ItemWeightIndex(weightconfig_s *iwc, itemconfig_s *ic) {
    const int count = ic->itemdefcount > 0 ? ic->itemdefcount : 1;
    int *index = (int *)GetClearedMemory(sizeof(int) * (size_t)count);
    if (!index) return nullptr;
    for (int i = 0; i < ic->itemdefcount; i++) {
        index[i] = FindFuzzyWeight(iwc, ic->iteminfo[i].classname);
        if (index[i] < 0) Log_Write("item info %d \"%s\" has no fuzzy weight\r\n", i, ic->iteminfo[i].classname);
    }
    return index;
}

// ---- the level item heap and list ----------------------------------------------

int ItemAllowedInGameType(const levelitem_s *li) {
    // Just one flag decides for a given game type: ITEMFLAG_NOTSINGLE at 5, ITEMFLAG_NOTTEAM above
    // 5 and ITEMFLAG_NOTFREE below 5. An item marked only ITEMFLAG_NOTTEAM is therefore allowed at
    // 5 and at 0, but not at 6.
    if (items.gametype == 5) return !(li->flags & ITEMFLAG_NOTSINGLE);
    if (items.gametype > 5) return !(li->flags & ITEMFLAG_NOTTEAM);
    return !(li->flags & ITEMFLAG_NOTFREE);
}

// The free list and the level item list both point into the block, so both heads are cleared along
// with it. Resetting the count makes the numbering of map items start at 1 again.
void FreeLevelItemHeap(void) {
    if (levelitemheap) FreeMemory(levelitemheap);
    levelitemheap = nullptr;
    freelevelitems = nullptr;
    items.levelitems = nullptr;
    items.numlevelitems = 0;
}

// Drops the old heap first, so it can be called for each new map. If the allocation fails, both
// lists stay empty and AllocLevelItem reports that it is out of items.
void InitLevelItemHeap(void) {
    FreeLevelItemHeap();
    int max_levelitems = (int)LibVarValue("max_levelitems", "256");
    if (max_levelitems < 1) max_levelitems = 1;  // a heap holds at least one item
    levelitemheap = (levelitem_s *)GetClearedMemory(ArrayBytes((size_t)max_levelitems, sizeof(levelitem_s)));
    if (!levelitemheap) return;
    // Chains each record to the one behind it. With a single record the loop doesn't run, and the
    // line below ends the chain.
    for (int i = 0; i < max_levelitems - 1; i++) levelitemheap[i].next = &levelitemheap[i + 1];
    levelitemheap[max_levelitems - 1].next = nullptr;
    freelevelitems = levelitemheap;
}

levelitem_s *AllocLevelItem(void) {
    levelitem_s *li = freelevelitems;
    if (!li) {
        BotImport().Print(BOTPRINT_FATAL, "out of level items\n");
        return nullptr;
    }
    // The record must leave the free list before it is cleared, because clearing wipes the next
    // pointer. Clearing itself matters since records are reused: an old entitynum or timeout would
    // link or expire the new item.
    freelevelitems = li->next;
    memset(li, 0, sizeof(*li));
    return li;
}

// Overwrites next, so an item that is in the level item list has to go through
// RemoveLevelItemFromList first. Otherwise a walk of that list would run on into the free records.
void FreeLevelItem(levelitem_s *li) {
    li->next = freelevelitems;
    freelevelitems = li;
}

void AddLevelItemToList(levelitem_s *li) {
    if (items.levelitems) items.levelitems->prev = li;
    li->prev = nullptr;
    li->next = items.levelitems;
    items.levelitems = li;
}

// A null prev marks the head of the list, which AddLevelItemToList guarantees. The item's own
// links are left as they were.
void RemoveLevelItemFromList(levelitem_s *li) {
    if (li->prev) li->prev->next = li->next;
    else items.levelitems = li->next;
    if (li->next) li->next->prev = li->prev;
}

// ---- map locations and camp spots ----------------------------------------------

void BotFreeInfoEntities(void) {
    for (maplocation_s *ml = items.maplocations, *next; ml; ml = next) {
        next = ml->next;
        FreeMemory(ml);
    }
    items.maplocations = nullptr;
    for (campspot_s *cs = items.campspots, *next; cs; cs = next) {
        next = cs->next;
        FreeMemory(cs);
    }
    items.campspots = nullptr;
}

void BotInitInfoEntities(void) {
    BotFreeInfoEntities();
    int numlocations = 0, numcampspots = 0;
    char classname[128];
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"classname", classname, sizeof(classname))) continue;
        if (!strcmp(classname, "target_location")) {
            maplocation_s *ml = (maplocation_s *)GetClearedMemory(sizeof(maplocation_s));
            if (!ml) continue;
            AAS_VectorForBSPEpairKey(ent, (char *)"origin", ml->origin);
            AAS_ValueForBSPEpairKey(ent, (char *)"message", ml->name, sizeof(ml->name));
            // A location in no area is kept with area 0, unlike a camp spot, which is discarded
            // below.
            ml->areanum = items.aas.PointAreaNum(ml->origin);
            ml->next = items.maplocations;
            items.maplocations = ml;
            numlocations++;
        } else if (!strcmp(classname, "info_camp")) {
            campspot_s *cs = (campspot_s *)GetClearedMemory(sizeof(campspot_s));
            if (!cs) continue;
            AAS_VectorForBSPEpairKey(ent, (char *)"origin", cs->origin);
            AAS_ValueForBSPEpairKey(ent, (char *)"message", cs->name, sizeof(cs->name));
            AAS_FloatForBSPEpairKey(ent, (char *)"range", &cs->range);
            AAS_FloatForBSPEpairKey(ent, (char *)"weight", &cs->weight);
            AAS_FloatForBSPEpairKey(ent, (char *)"wait", &cs->wait);
            AAS_FloatForBSPEpairKey(ent, (char *)"random", &cs->random);
            cs->areanum = items.aas.PointAreaNum(cs->origin);
            // A camp spot without an area is dropped before it is linked, so users of the list can
            // count on a nonzero areanum.
            if (!cs->areanum) {
                BotImport().Print(BOTPRINT_MESSAGE, "camp spot at %1.1f %1.1f %1.1f in solid\n", cs->origin[0],
                                  cs->origin[1], cs->origin[2]);
                FreeMemory(cs);
                continue;
            }
            cs->next = items.campspots;
            items.campspots = cs;
            numcampspots++;
        }
    }
    if (BotLibGlobals().developer) {
        BotImport().Print(BOTPRINT_MESSAGE, "%d map locations\n", numlocations);
        BotImport().Print(BOTPRINT_MESSAGE, "%d camp spots\n", numcampspots);
    }
}

// ---- level items from the map ------------------------------------------------------

void BotInitLevelItems(void) {
    // Both resets come before the early return, so nothing of the previous map is left even when
    // there is no configuration or no loaded world.
    BotInitInfoEntities();
    InitLevelItemHeap();
    if (!items.itemconfig || !items.aas.Loaded()) return;
    for (int i = 0; i < items.itemconfig->itemdefcount; i++) {
        const iteminfo_s &ii = items.itemconfig->iteminfo[i];
        // Such an item can never be linked to an entity, because BotUpdateEntityItems skips
        // entities whose model index is 0.
        if (!ii.modelindex) Log_Write("item %s has modelindex 0", ii.classname);
    }
    char classname[128];
    for (int ent = AAS_NextBSPEntity(0); ent; ent = AAS_NextBSPEntity(ent)) {
        if (!AAS_ValueForBSPEpairKey(ent, (char *)"classname", classname, sizeof(classname))) continue;
        int spawnflags = 0;
        AAS_IntForBSPEpairKey(ent, (char *)"spawnflags", &spawnflags);
        // The first description with this exact classname wins, so a later duplicate is never used
        // for map entities.
        int i = 0;
        while (i < items.itemconfig->itemdefcount && strcmp(classname, items.itemconfig->iteminfo[i].classname)) i++;
        if (i >= items.itemconfig->itemdefcount) {
            Log_Write("entity %s unknown item\r\n", classname);
            continue;
        }
        iteminfo_s *ii = &items.itemconfig->iteminfo[i];
        vec3_t origin;
        if (!AAS_VectorForBSPEpairKey(ent, (char *)"origin", origin)) {
            BotImport().Print(BOTPRINT_ERROR, "item %s without origin\n", classname);
            continue;
        }
        int goalareanum = 0;
        // A hanging item with nothing below may be reached from a jump pad.
        if ((spawnflags & SPAWNFLAG_HANGING) && !(items.aas.PointContents(origin) & CONTENTFLAG_WATER)) {
            // Tests the item's box over the 32 units below it. If it meets something, the item is
            // treated like a standing one and gets its goal area from BestReachableArea further
            // down.
            vec3_t end = {origin[0], origin[1], origin[2] - 32};
            const bsp_trace_s trace =
                items.aas.Trace(origin, ii->mins, ii->maxs, end, -1, CONTENTFLAG_SOLID | CONTENTFLAG_PLAYERCLIP);
            if (trace.fraction >= 1) {
                goalareanum = items.aas.BestReachableFromJumpPadArea(origin, ii->mins, ii->maxs);
                Log_Write("item %s reachable from jumppad area %d\r\n", ii->classname, goalareanum);
                // An item in mid-air that no jump pad reaches is left out altogether. This happens
                // before a record is taken, so it uses up neither heap space nor a number.
                if (!goalareanum) continue;
            }
        }
        levelitem_s *li = AllocLevelItem();
        // A used-up heap ends the scan; the items added so far stay in the list.
        if (!li) return;
        li->number = ++items.numlevelitems;
        int value;
        static const struct {
            const char *key;
            int flag;
        } notkeys[] = {{"notfree", ITEMFLAG_NOTFREE},
                       {"notteam", ITEMFLAG_NOTTEAM},
                       {"notsingle", ITEMFLAG_NOTSINGLE},
                       {"notbot", ITEMFLAG_NOTBOT}};
        for (const auto &k : notkeys) {
            // The value is looked at only when the key was found, since it is not initialised
            // otherwise. A key set to 0 leaves the flag clear.
            if (AAS_IntForBSPEpairKey(ent, (char *)k.key, &value) && value) li->flags |= k.flag;
        }
        // Reached only if the configuration describes item_botroam, as entities with an unknown
        // classname were skipped above.
        if (!strcmp(classname, "item_botroam")) {
            li->flags |= ITEMFLAG_ROAM;
            AAS_FloatForBSPEpairKey(ent, (char *)"weight", &li->weight);
        }
        // A failed drop is only reported, and the item is added all the same. The call has to come
        // before origin is copied into the item and used for the area search.
        if (!(spawnflags & SPAWNFLAG_HANGING) && !items.aas.DropToFloor(origin, ii->mins, ii->maxs)) {
            BotImport().Print(BOTPRINT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0], origin[1],
                              origin[2]);
        }
        li->iteminfo = i;
        VectorCopy(origin, li->origin);
        // For an item over a jump pad the goal point is the item itself. In the other case the
        // area search fills in the goal point, and an item without a reachable area stays in the
        // list with goal area 0.
        if (goalareanum) {
            li->goalarea = goalareanum;
            VectorCopy(origin, li->goalpoint);
        } else {
            li->goalarea = items.aas.BestReachableArea(origin, ii->mins, ii->maxs, li->goalpoint);
            if (!li->goalarea) {
                BotImport().Print(BOTPRINT_MESSAGE, "%s not reachable for bots at (%1.1f %1.1f %1.1f)\n", classname,
                                  origin[0], origin[1], origin[2]);
            }
        }
        AddLevelItemToList(li);
    }
    BotImport().Print(BOTPRINT_MESSAGE, "found %d level items\n", items.numlevelitems);
}

// ---- keeping level items in step with the game's entities ------------------------

static int AtRest(const aas_entityinfo_s &info) { return VectorCompare(info.origin, info.lastvisorigin); }

static int NearItem(const levelitem_s *li, const vec3_t origin) {
    vec3_t dir;
    VectorSubtract(li->origin, origin, dir);
    return VectorLength(dir) < LINK_DISTANCE;
}

// The item takes the entity's origin and, when that moved, a new goal area.
static void FollowEntity(levelitem_s *li, const aas_entityinfo_s &info) {
    // An item that hasn't moved returns here, which spares the area search in the updates where
    // nothing changed.
    if (VectorCompare(li->origin, info.origin)) return;
    iteminfo_s *ii = &items.itemconfig->iteminfo[li->iteminfo];
    VectorCopy(info.origin, li->origin);
    li->goalarea = items.aas.BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalpoint);
}

// The scan runs through all entities, so of several that match the one visited last is kept. Only
// the link is set; the item's origin and goal area stay as they are.
void BotFindEntityForLevelItem(levelitem_s *li) {
    if (!items.itemconfig) return;
    const int modelindex = items.itemconfig->iteminfo[li->iteminfo].modelindex;
    for (int ent = items.aas.NextEntity(0); ent; ent = items.aas.NextEntity(ent)) {
        const int entmodel = items.aas.EntityModelindex(ent);
        if (!entmodel || entmodel != modelindex) continue;
        aas_entityinfo_s info;
        items.aas.EntityInfo(ent, &info);
        if (info.valid && AtRest(info) && NearItem(li, info.origin)) li->entitynum = ent;
    }
}

// Works in two passes: the first forgets dropped items whose time is up, the second matches each
// resting item entity to a level item. An entity is tried first against the item it already
// carries, then against unlinked map items, and only then becomes a dropped item. This order keeps
// a map item from being entered a second time as a dropped one.
void BotUpdateEntityItems(void) {
    const float now = items.aas.Time();
    for (levelitem_s *li = items.levelitems, *next; li; li = next) {
        // Saved beforehand because FreeLevelItem reuses the next pointer for the free list.
        next = li->next;
        if (li->timeout && li->timeout < now) {
            RemoveLevelItemFromList(li);
            FreeLevelItem(li);
        }
    }
    if (!items.itemconfig) return;
    for (int ent = items.aas.NextEntity(0); ent; ent = items.aas.NextEntity(ent)) {
        // The type first: it answers 0, silently, until the world is initialised.
        if (items.aas.EntityType(ent) != ET_ITEM) continue;
        aas_entityinfo_s info;
        items.aas.EntityInfo(ent, &info);
        const int modelindex = items.aas.EntityModelindex(ent);
        // An entity still in motion is passed over for this update, so a thrown item becomes a
        // goal only once it has come to rest.
        if (!modelindex || !AtRest(info)) continue;
        // An item this entity already carries.
        levelitem_s *li = items.levelitems;
        while (li && li->entitynum != ent) li = li->next;
        if (li) {
            if (items.itemconfig->iteminfo[li->iteminfo].modelindex == modelindex) {
                FollowEntity(li, info);
                continue;
            }
            RemoveLevelItemFromList(li);  // the entity now carries another item
            FreeLevelItem(li);
        }
        // A map item not yet linked.
        for (li = items.levelitems; li; li = li->next) {
            if (li->entitynum || !ItemAllowedInGameType(li)) continue;
            if (items.itemconfig->iteminfo[li->iteminfo].modelindex != modelindex) continue;
            if (!NearItem(li, info.origin)) continue;
            li->entitynum = ent;
            FollowEntity(li, info);
            break;
        }
        // Non-null only if the loop above stopped at a match; running off the end leaves null.
        if (li) continue;
        // A dropped item.
        int i = 0;
        while (i < items.itemconfig->itemdefcount && items.itemconfig->iteminfo[i].modelindex != modelindex) i++;
        if (i >= items.itemconfig->itemdefcount) continue;
        li = AllocLevelItem();
        if (!li) continue;
        iteminfo_s *ii = &items.itemconfig->iteminfo[i];
        li->iteminfo = i;
        li->entitynum = ent;
        // Entity numbers here are above 0, so the result lies beyond all map item numbers. With 40
        // map items, entity 75 gives 115.
        li->number = items.numlevelitems + ent;
        VectorCopy(info.origin, li->origin);
        li->goalarea = items.aas.BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalpoint);
        if (items.aas.AreaJumpPad(li->goalarea)) {
            // The record was never put into the list, so it goes straight back to the free ones.
            // The entity stays without an item and is tested again at the next update.
            FreeLevelItem(li);  // items lying on jump pads are never goals
            continue;
        }
        // An item made at time 100 gets 130 and is removed by the first update later than that. If
        // its entity still lies there, the second pass of that same update enters it again with a
        // new time.
        li->timeout = now + DROPPED_ITEM_TIME;
        AddLevelItemToList(li);
    }
}
