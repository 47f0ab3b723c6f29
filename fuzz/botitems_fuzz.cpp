// Item configurations: the bytes as "items.c" under "botfiles", loaded at
// goal set-up; a configuration that loads has the level items of a fixed
// generated map (the area writer's item level) built from it, then a few
// resting item entities of every model index taken in by one update; a goal
// state chooses among them. Bot data files come from data directories and
// pk3s: no input may reach Com_Error.
#include "fuzz/fuzz_harness.h"

#include "botlib/aas/aas_world.h"
#include "botlib/ai/ai_goals.h"
#include "botlib/ai/ai_items.h"
#include "botlib/base/lib_local.h"
#include "common/common.h"
#include "tests/support/aas_writer.h"
#include "tests/support/botfiles_writer.h"

#include <string>
#include <vector>

namespace {

std::string entityText;
char *EntityData() { return entityText.data(); }

std::vector<void *> hunkBlocks;
void *TrackedHunkAlloc(int size) {
    void *block = Z_Malloc(size, TAG_BOTLIB, ktrue);
    hunkBlocks.push_back(block);
    return block;
}

// The map, loaded once: its entity text, its area file, an initialised
// world; and the writer's item weights.
void LoadMap() {
    static bool loaded;
    if (loaded) return;
    loaded = true;
    for (const auto &f : corvane_test::BotAiSamples()) {
        if (f.name == "weights/items.wt") fuzz::WriteGameFile("botfiles/fuzz_items.wt", f.text.data(), f.text.size());
    }
    const aasw::Desc desc = aasw::ItemLevel();
    entityText = desc.entities;
    BotImport().BSPEntityData = EntityData;
    const std::vector<uint8_t> aas = aasw::WriteAas(desc);
    fuzz::WriteGameFile("maps/fuzzitems.aas", aas.data(), aas.size());
    LibVarSet("sv_mapChecksum", "0");
    LibVarSet("maxentities", "64");
    AAS_Setup();
    if (AAS_LoadMap("fuzzitems") != BOTLIBERR_NOERROR) abort();
    for (int i = 0; i < 100 && !AAS_Initialized(); i++) AAS_ContinueInit(0);
}

void UpdateEntities() {
    for (int frame = 1; frame <= 2; frame++) {
        AAS_StartFrame((float)frame);
        for (int ent = 1; ent <= 8; ent++) {
            bot_entitystate_s state = {};
            state.type = 2;
            state.solid = SOLID_BBOX;
            state.modelindex = ent;
            VectorSet(state.origin, 64.0f * (float)ent, 64, 40);
            VectorSet(state.mins, -15, -15, -15);
            VectorSet(state.maxs, 15, 15, 15);
            AAS_UpdateEntity(ent, &state);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartBotLibrary();
    LoadMap();
    fuzz::WriteGameFile("botfiles/fuzz_items.c", data, size);
    fuzz::PeerInput([&] {
        // Small capacities; the configuration's hunk block goes after the input.
        LibVarSet("max_iteminfo", "16");
        LibVarSet("max_levelitems", "12");
        LibVarSet("itemconfig", "fuzz_items.c");
        BotImport().HunkAlloc = TrackedHunkAlloc;
        if (BotSetupGoalAI() == 0) {
            BotInitLevelItems();
            UpdateEntities();
            BotUpdateEntityItems();
            const int gs = BotAllocGoalState(0);
            BotLoadItemWeights(gs, (char *)"fuzz_items.wt");
            int inventory[BOT_INVENTORY_SIZE] = {};
            float origin[3] = {64, 64, 40};
            BotChooseLTGItem(gs, origin, inventory, 0);
            BotChooseNBGItem(gs, origin, inventory, 0, nullptr, 1000);
            bot_goal_s goal = {};
            for (int i = 0; i < GoalItems().itemconfig->itemdefcount; i++) {
                char *name = GoalItems().itemconfig->iteminfo[i].name;
                for (int n = BotGetLevelItemGoal(-1, name, &goal); n >= 0; n = BotGetLevelItemGoal(n, name, &goal)) {
                }
            }
            char name[16];
            for (int n = 0; n < 24; n++) BotGoalName(n, name, sizeof(name));
        }
        BotShutdownGoalAI();
    });
    for (void *block : hunkBlocks) Z_Free(block);
    hunkBlocks.clear();
    return 0;
}
