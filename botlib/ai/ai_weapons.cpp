// The weapon configuration and weapon states.
#include "botlib/ai/ai_weapons.h"

#include "botlib/ai/ai_weights.h"
#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cstddef>
#include <cstring>

// Loads weapon and projectile definitions into one shared configuration and picks, for a bot's
// weapon state, the weapon with the highest fuzzy weight. Set-up fills weaponconfig; a caller then
// allocates a state, keeps its handle and loads weights into it, which ties weapon slots to
// weights by name. Choosing a weapon walks the slots and evaluates those weights against an
// inventory. Set-up has to come before the weights are loaded, because the slot-to-weight index is
// built from the configuration.
#define MAX_WEAPONSTATES 32

// Header of a single block: the weapon array and then the projectile array follow it in the same
// allocation, so neither pointer is ever freed by itself. weaponslots counts all slots, including
// those that no definition filled.
struct weaponconfig_s {
    int weaponslots;
    int numprojectiles;
    projectileinfo_s *projectileinfo;
    weaponinfo_s *weaponinfo;
};

struct bot_weaponstate_s {
    weightconfig_s *weaponweights;
    int *weaponweightindex;  // per weapon slot: the weight of its name, -1 when none
};

static weaponconfig_s *weaponconfig;
// Handles index this array directly and start at 1, hence the extra element; 0 stays free to mean
// that no state was allocated.
static bot_weaponstate_s *botweaponstates[MAX_WEAPONSTATES + 1];

#define WOFS(x) (int)offsetof(weaponinfo_s, x)
#define POFS(x) (int)offsetof(projectileinfo_s, x)

// Ties the keywords of a weaponinfo block to offsets in weaponinfo_s; the null name ends the
// table. The members valid and projdefs have no entry, because LoadWeaponConfig sets them itself.
static fielddef_s weaponinfo_fields[] = {
    {"number", WOFS(number), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"name", WOFS(name), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"level", WOFS(level), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"model", WOFS(model), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"weaponindex", WOFS(weaponindex), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"flags", WOFS(flags), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"projectile", WOFS(projectile), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"numprojectiles", WOFS(numprojectiles), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"hspread", WOFS(hspread), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"vspread", WOFS(vspread), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"speed", WOFS(speed), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"acceleration", WOFS(acceleration), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"recoil", WOFS(recoil), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {"offset", WOFS(offset), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {"angleoffset", WOFS(angleoffset), FIELDTYPE_FLOAT | FIELDTYPE_ARRAY, 3, 0, 0, nullptr},
    {"extrazvelocity", WOFS(extrazvelocity), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"ammoamount", WOFS(ammoamount), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"ammoindex", WOFS(ammoindex), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"activate", WOFS(activate), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"reload", WOFS(reload), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"spinup", WOFS(spinup), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"spindown", WOFS(spindown), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};

static fielddef_s projectileinfo_fields[] = {
    {"name", POFS(name), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"model", POFS(model), FIELDTYPE_STRING, 0, 0, 0, nullptr},
    {"flags", POFS(flags), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"gravity", POFS(gravity), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"damage", POFS(damage), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"radius", POFS(radius), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"visdamage", POFS(visdamage), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"damagetype", POFS(damagetype), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"healthinc", POFS(healthinc), FIELDTYPE_INT, 0, 0, 0, nullptr},
    {"push", POFS(push), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"detonation", POFS(detonation), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"bounce", POFS(bounce), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"bouncefric", POFS(bouncefric), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {"bouncestop", POFS(bouncestop), FIELDTYPE_FLOAT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};

static structdef_s weaponinfo_struct = {sizeof(weaponinfo_s), weaponinfo_fields};
static structdef_s projectileinfo_struct = {sizeof(projectileinfo_s), projectileinfo_fields};

// Returns null on any error, after giving the source back. The hunk block is not freed on those
// paths, since hunk memory is released as a whole and not block by block.
static weaponconfig_s *LoadWeaponConfig(const char *filename) {
    const int max_weaponinfo = LibVarCapacity("max_weaponinfo", "32");
    const int max_projectileinfo = LibVarCapacity("max_projectileinfo", "32");
    char path[64];
    K_strncpyz(path, filename, sizeof(path));
    source_s *source = LoadSourceFileIn("botfiles", path);
    if (!source) return nullptr;
    weaponconfig_s *wc = (weaponconfig_s *)GetClearedHunkMemory(
        sizeof(weaponconfig_s) + (size_t)max_weaponinfo * sizeof(weaponinfo_s) +
        (size_t)max_projectileinfo * sizeof(projectileinfo_s));
    if (!wc) {
        FreeSource(source);
        return nullptr;
    }
    // The arrays are laid out by the same two capacities that sized the block, so a change to the
    // order or the sizes must be made in both places.
    wc->weaponinfo = (weaponinfo_s *)((char *)wc + sizeof(weaponconfig_s));
    wc->projectileinfo = (projectileinfo_s *)((char *)wc->weaponinfo + (size_t)max_weaponinfo * sizeof(weaponinfo_s));
    wc->weaponslots = max_weaponinfo;
    wc->numprojectiles = 0;
    token_s token;
    while (PC_ReadToken(source, &token)) {
        if (!strcmp(token.text, "weaponinfo")) {
            // The slot is known only once the number has been read, so the definition goes into a
            // local record first and is copied after the range check.
            weaponinfo_s weapon;
            memset(&weapon, 0, sizeof(weapon));
            if (!ReadStructure(source, &weaponinfo_struct, (char *)&weapon)) {
                FreeSource(source);
                return nullptr;
            }
            if (weapon.number < 0 || weapon.number >= max_weaponinfo) {
                BotImport().Print(BOTPRINT_ERROR, "weapon info number %d out of range in %s\n", weapon.number, path);
                FreeSource(source);
                return nullptr;
            }
            // A second definition with the same number replaces the first one entirely. The copied
            // record has valid at 0 from the memset, so the flag must be set after the copy.
            wc->weaponinfo[weapon.number] = weapon;
            wc->weaponinfo[weapon.number].valid = 1;
        } else if (!strcmp(token.text, "projectileinfo")) {
            if (wc->numprojectiles >= max_projectileinfo) {
                BotImport().Print(BOTPRINT_ERROR, "more than %d projectiles defined in %s\n", max_projectileinfo, path);
                FreeSource(source);
                return nullptr;
            }
            projectileinfo_s *p = &wc->projectileinfo[wc->numprojectiles];
            memset(p, 0, sizeof(*p));
            if (!ReadStructure(source, &projectileinfo_struct, (char *)p)) {
                FreeSource(source);
                return nullptr;
            }
            // Counted only after a complete read, so numprojectiles never covers a half-read
            // entry.
            wc->numprojectiles++;
        } else {
            BotImport().Print(BOTPRINT_ERROR, "unknown definition %s in %s\n", token.text, path);
            FreeSource(source);
            return nullptr;
        }
    }
    FreeSource(source);
    // Projectiles are linked after the whole text has been read, so a weapon may stand before the
    // projectile it names. One bad weapon rejects the whole configuration.
    for (int i = 0; i < wc->weaponslots; i++) {
        weaponinfo_s *w = &wc->weaponinfo[i];
        if (!w->valid) continue;
        if (!w->name[0]) {
            BotImport().Print(BOTPRINT_ERROR, "weapon %d has no name in %s\n", i, path);
            return nullptr;
        }
        if (!w->projectile[0]) {
            BotImport().Print(BOTPRINT_ERROR, "weapon %s has no projectile in %s\n", w->name, path);
            return nullptr;
        }
        int j = 0;
        for (; j < wc->numprojectiles; j++) {
            if (!strcmp(wc->projectileinfo[j].name, w->projectile)) {
                // The projectile is copied into the weapon, which lets BotGetWeaponInfo hand out
                // both with one memcpy. If two projectiles share a name, the first one is used.
                w->projdefs = wc->projectileinfo[j];
                break;
            }
        }
        if (j == wc->numprojectiles) {
            BotImport().Print(BOTPRINT_ERROR, "weapon %s uses undefined projectile in %s\n", w->name, path);
            return nullptr;
        }
    }
    if (!wc->weaponslots) BotImport().Print(BOTPRINT_WARNING, "no weapon info loaded\n");
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", path);
    return wc;
}

static int *WeaponWeightIndex(weightconfig_s *wwc, weaponconfig_s *wc) {
    // Asks for at least one element, so that a null result means a failed allocation and not an
    // empty configuration.
    int *index = (int *)GetClearedMemory(sizeof(int) * (size_t)(wc->weaponslots ? wc->weaponslots : 1));
    if (!index) return nullptr;
    for (int i = 0; i < wc->weaponslots; i++) index[i] = FindFuzzyWeight(wwc, wc->weaponinfo[i].name);
    return index;
}

static void BotFreeWeaponWeights(bot_weaponstate_s *ws) {
    if (ws->weaponweights) FreeWeightConfig(ws->weaponweights);
    if (ws->weaponweightindex) FreeMemory(ws->weaponweightindex);
    ws->weaponweights = nullptr;
    ws->weaponweightindex = nullptr;
}

// Every function that takes a handle goes through here. A null return has already been reported,
// so callers just leave.
static bot_weaponstate_s *BotWeaponStateFromHandle(int handle) {
    if (handle <= 0 || handle > MAX_WEAPONSTATES) {
        BotImport().Print(BOTPRINT_FATAL, "weapon state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botweaponstates[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid weapon state %d\n", handle);
        return nullptr;
    }
    return botweaponstates[handle];
}

int BotLoadWeaponWeights(int weaponstate, char *filename) {
    bot_weaponstate_s *ws = BotWeaponStateFromHandle(weaponstate);
    if (!ws) return BOTLIBERR_CANNOTLOADWEAPONWEIGHTS;
    // The old weights go before the new ones are read, so after a failed load the state is empty
    // and BotChooseBestFightWeapon answers 0.
    BotFreeWeaponWeights(ws);
    ws->weaponweights = ReadWeightConfig(filename);
    if (!ws->weaponweights) {
        BotImport().Print(BOTPRINT_FATAL, "couldn't load weapon config %s\n", filename);
        return BOTLIBERR_CANNOTLOADWEAPONWEIGHTS;
    }
    // The weights stay in the state here, but without an index they are not used for choosing;
    // they have to be loaded again once a configuration exists.
    if (!weaponconfig) return BOTLIBERR_CANNOTLOADWEAPONCONFIG;
    ws->weaponweightindex = WeaponWeightIndex(ws->weaponweights, weaponconfig);
    return BOTLIBERR_NOERROR;
}

// Slot 0 is refused, as 0 is what BotChooseBestFightWeapon returns for no weapon.
static int BotValidWeaponNumber(int weaponnum) {
    if (weaponnum <= 0 || !weaponconfig || weaponnum >= weaponconfig->weaponslots) {
        BotImport().Print(BOTPRINT_ERROR, "weapon number out of range\n");
        return 0;
    }
    return 1;
}

// On a bad weapon number or handle the output record is left untouched. A slot in range that no
// definition filled is still copied, with valid at 0, so callers should look at that flag.
void BotGetWeaponInfo(int weaponstate, int weapon, weaponinfo_s *weaponinfo) {
    if (!BotValidWeaponNumber(weapon)) return;
    if (!BotWeaponStateFromHandle(weaponstate)) return;
    memcpy(weaponinfo, &weaponconfig->weaponinfo[weapon], sizeof(weaponinfo_s));
}

int BotChooseBestFightWeapon(int weaponstate, int *inventory) {
    bot_weaponstate_s *ws = BotWeaponStateFromHandle(weaponstate);
    if (!ws || !weaponconfig || !ws->weaponweights || !ws->weaponweightindex) return 0;
    float bestweight = 0;
    int bestweapon = 0;
    for (int i = 0; i < weaponconfig->weaponslots; i++) {
        if (!weaponconfig->weaponinfo[i].valid) continue;
        const int index = ws->weaponweightindex[i];
        if (index < 0) continue;
        const float weight = FuzzyWeight(inventory, ws->weaponweights, index);
        // The strict comparison starting from 0 means that a weapon needs a positive weight, and
        // that the lowest slot wins a tie: with 40 in slot 2 and 70 in slots 5 and 7, the answer
        // is 5.
        if (weight > bestweight) {
            bestweight = weight;
            bestweapon = i;
        }
    }
    return bestweapon;
}

// A state holds only its loaded weights and their index, and both are kept; the call does no more
// than report a bad handle.
void BotResetWeaponState(int weaponstate) { BotWeaponStateFromHandle(weaponstate); }

// Takes the lowest free handle, so a freed one is soon used again. Returns 0 when all are taken or
// memory runs out; a new state has no weights until BotLoadWeaponWeights.
int BotAllocWeaponState(void) {
    for (int i = 1; i <= MAX_WEAPONSTATES; i++) {
        if (!botweaponstates[i]) {
            botweaponstates[i] = (bot_weaponstate_s *)GetClearedMemory(sizeof(bot_weaponstate_s));
            return botweaponstates[i] ? i : 0;
        }
    }
    return 0;
}

void BotFreeWeaponState(int handle) {
    bot_weaponstate_s *ws = BotWeaponStateFromHandle(handle);
    if (!ws) return;
    BotFreeWeaponWeights(ws);
    FreeMemory(ws);
    // Clearing the slot makes the old handle invalid and the slot free for BotAllocWeaponState.
    botweaponstates[handle] = nullptr;
}

int BotSetupWeaponAI(void) {
    const char *file = LibVarString("weaponconfig", "weapons.c");
    weaponconfig = LoadWeaponConfig(file);
    if (!weaponconfig) {
        BotImport().Print(BOTPRINT_FATAL, "couldn't load the weapon config\n");
        return BOTLIBERR_CANNOTLOADWEAPONCONFIG;
    }
    return BOTLIBERR_NOERROR;
}

void BotShutdownWeaponAI(void) {
    weaponconfig = nullptr;  // a hunk block: it goes with the hunk
    for (int i = 1; i <= MAX_WEAPONSTATES; i++) {
        // Empty slots are skipped here because the handle lookup would report each of them as a
        // fatal error.
        if (botweaponstates[i]) BotFreeWeaponState(i);
    }
}
