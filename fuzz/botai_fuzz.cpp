// Bot AI data files: the first byte chooses a character file, a fuzzy weight
// file or a weapon configuration; the rest is that file under "botfiles",
// loaded as the library loads it. A weight configuration is then evaluated
// (decided and undecided), evolved and interbred over a fixed inventory.
// Bot data files come from data directories and pk3s: no input may reach
// Com_Error.
#include "fuzz/fuzz_harness.h"

#include "botlib/ai/ai_character.h"
#include "botlib/ai/ai_weapons.h"
#include "botlib/ai/ai_weights.h"
#include "botlib/base/lib_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartBotLibrary();
    fuzz::ClearBotHunk();
    if (size < 1) return 0;
    const int kind = data[0] % 3;
    static const char *const names[] = {"bots/fuzz_c.c", "fuzz.wt", "fuzz_weapons.c"};
    fuzz::WriteGameFile(std::string("botfiles/") + names[kind], data + 1, size - 1);
    fuzz::PeerInput([&] {
        // Read afresh every time, and freed for real.
        LibVarSet("bot_reloadcharacters", "1");
        if (kind == 0) {
            const float skill = (float)(data[0] / 3 % 6) + (data[0] & 0x80 ? 0.5f : 0.0f);
            const int h = BotLoadCharacter((char *)names[0], skill);
            if (h) {
                char buf[64];
                for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
                    Characteristic_BFloat(h, i, 0, 1);
                    Characteristic_BInteger(h, i, 0, 100);
                    Characteristic_String(h, i, buf, sizeof(buf));
                }
                BotFreeCharacter(h);
            }
            BotShutdownCharacters();
        } else if (kind == 1) {
            int inventory[BOT_INVENTORY_SIZE];
            for (int i = 0; i < BOT_INVENTORY_SIZE; i++) inventory[i] = (i * 37) % 23 - 3;
            weightconfig_s *wc = ReadWeightConfig(names[1]);
            weightconfig_s *other = ReadWeightConfig(names[1]);
            if (wc) {
                for (int i = 0; i < wc->numweights; i++) {
                    FuzzyWeight(inventory, wc, i);
                    FuzzyWeightUndecided(inventory, wc, i);
                }
                EvolveWeightConfig(wc);
                if (other) InterbreedWeightConfigs(wc, other, other);
            }
            FreeWeightConfig(wc);
            FreeWeightConfig(other);
        } else {
            // Small capacities: the configuration is a hunk block that goes
            // only with the hunk.
            LibVarSet("max_weaponinfo", "8");
            LibVarSet("max_projectileinfo", "8");
            LibVarSet("weaponconfig", names[2]);
            if (BotSetupWeaponAI() == 0) {
                weaponinfo_s info;
                const int ws = BotAllocWeaponState();
                for (int w = 1; w < 8; w++) BotGetWeaponInfo(ws, w, &info);
                BotFreeWeaponState(ws);
            }
            BotShutdownWeaponAI();
        }
    });
    return 0;
}
