# The sources of the test game module by variant, for the tests' build and
# the fuzz build. The bound and legacy variants share the level and the
# variant-neutral areas; each adds its own engine interface, the bound one its
# bot-library and scripting areas, the legacy one their stand-ins.
set(GAMEMODULE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(GAMEMODULE_COMMON_SOURCES
    ${GAMEMODULE_DIR}/game_main.cpp ${GAMEMODULE_DIR}/server_commands.cpp
    ${GAMEMODULE_DIR}/skeletal.cpp ${GAMEMODULE_DIR}/navigation.cpp
    ${GAMEMODULE_DIR}/script_callbacks.cpp ${GAMEMODULE_DIR}/bot_physics.cpp)
set(GAMEMODULE_SOURCES_BOUND ${GAMEMODULE_COMMON_SOURCES}
    ${GAMEMODULE_DIR}/engine_bound.cpp ${GAMEMODULE_DIR}/bots.cpp ${GAMEMODULE_DIR}/scripting.cpp)
set(GAMEMODULE_SOURCES_LEGACY ${GAMEMODULE_COMMON_SOURCES}
    ${GAMEMODULE_DIR}/engine_legacy.cpp ${GAMEMODULE_DIR}/bound_only.cpp)
set(GAMEMODULE_SOURCES_NULLAPI ${GAMEMODULE_DIR}/stub_entries.cpp)
set(GAMEMODULE_SOURCES_NOENTRY ${GAMEMODULE_DIR}/stub_entries.cpp)
# The module links nothing of the engine; it compiles against the records
# the server shares with it and its own headers.
set(GAMEMODULE_HEADERS corvane_server corvane_test_headers)
