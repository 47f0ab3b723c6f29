// The test game module for tests: where each variant was built, installing
// one as zumpgamei386.so into a generated data directory, and the level map
// it plays best on.
#pragma once

#include "tests/gamemodule/gamemodule_protocol.h"
#include "tests/support/bsp_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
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

// The level map the module plays best on (tests/gamemodule/level.map, also
// the demo level of scripts/run-server); its func_mover is kMoverEntity.
inline std::string LevelMap() {
    std::ifstream in(CORVANE_GAMEMODULE_MAP);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
constexpr int kMoverEntity = MAX_CLIENTS;  // the first entity after the client slots

// Writes <gameDir>/maps/<name>.bsp from a description (LevelMap() by default).
inline void WriteLevel(const std::string &gameDir, const std::string &name,
                       const std::string &description = LevelMap()) {
    std::filesystem::create_directories(gameDir + "/maps");
    bspw::WriteFile(gameDir + "/maps/" + name + ".bsp",
                    bspw::WriteBsp(bspw::ParseMapDescription(description)));
}

}  // namespace gamemodule
