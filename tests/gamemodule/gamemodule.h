// The test game module for tests: where each variant was built, installing
// one as zumpgamei386.so into a generated data directory, and the level map
// it plays best on.
#pragma once

#include "tests/gamemodule/gamemodule_protocol.h"
#include "tests/support/bsp_writer.h"

#include <filesystem>
#include <string>

namespace gamemodule {

enum class Variant { Bound, Legacy, NullApi, NoEntry };

inline const char *ModulePath(Variant v) {
    switch (v) {
    case Variant::Bound: return CORVANE_GAMEMODULE_BOUND;
    case Variant::Legacy: return CORVANE_GAMEMODULE_LEGACY;
    case Variant::NullApi: return CORVANE_GAMEMODULE_NULLAPI;
    case Variant::NoEntry: return CORVANE_GAMEMODULE_NOENTRY;
    }
    return "";
}

// Copies the variant to <gameDir>/zumpgamei386.so (gameDir is for example
// <fs_basepath>/base), creating the directory.
inline void Install(Variant v, const std::string &gameDir) {
    std::filesystem::create_directories(gameDir);
    std::filesystem::copy_file(ModulePath(v), gameDir + "/zumpgamei386.so",
                               std::filesystem::copy_options::overwrite_existing);
}

// A closed room (inside x, y in -256..256, z in 0..256), a player start at
// 0 0 24 and a func_mover with inline model 1 (a 32-unit box at 100 0 0..32)
// that the module moves +1 on x every game frame; its entity number is
// kMoverEntity. Areas: one; clusters: one, unvised.
inline const char *kLevelMap =
    "room 0 -256 -256 0 256 256 256 16\n"
    "brush 0 84 -16 0 116 16 32 model 1\n"
    "entity { \"classname\" \"worldspawn\" }\n"
    "entity { \"classname\" \"info_player_start\" \"origin\" \"0 0 24\" }\n"
    "entity { \"classname\" \"func_mover\" \"model\" \"*1\" \"targetname\" \"mover\" }\n";
constexpr int kMoverEntity = MAX_CLIENTS;  // the first entity after the client slots

// Writes <gameDir>/maps/<name>.bsp from a description (kLevelMap by default).
inline void WriteLevel(const std::string &gameDir, const std::string &name,
                       const char *description = kLevelMap) {
    std::filesystem::create_directories(gameDir + "/maps");
    bspw::WriteFile(gameDir + "/maps/" + name + ".bsp",
                    bspw::WriteBsp(bspw::ParseMapDescription(description)));
}

}  // namespace gamemodule
