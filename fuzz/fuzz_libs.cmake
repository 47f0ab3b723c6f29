# The libraries each fuzz target links beyond the harness (which brings the
# message layer, the filesystem and the common runtime); shared by the
# libFuzzer build (fuzz/) and the regression replay (tests/fuzzreplay/).
set(CORVANE_FUZZ_LIBS_bsp_fuzz corvane_collision)
set(CORVANE_FUZZ_LIBS_packet_fuzz corvane_server)
set(CORVANE_FUZZ_LIBS_ksb_fuzz corvane_scripting)
set(CORVANE_FUZZ_LIBS_models_fuzz corvane_server)
set(CORVANE_FUZZ_LIBS_shader_fuzz corvane_server)
# The harness's bot-library part (fuzz::StartBotLibrary) for the bot targets.
if(NOT TARGET corvane_fuzz_botlib)
  add_library(corvane_fuzz_botlib STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz_botlib.cpp)
  target_link_libraries(corvane_fuzz_botlib PUBLIC corvane_botlib corvane_filesystem corvane_test_headers)
endif()
set(CORVANE_FUZZ_LIBS_precomp_fuzz corvane_fuzz_botlib)
set(CORVANE_FUZZ_LIBS_nav_fuzz corvane_navigation)
set(CORVANE_FUZZ_LIBS_wlk_fuzz corvane_scripting)
set(CORVANE_FUZZ_LIBS_aas_fuzz corvane_botlib)
set(CORVANE_FUZZ_LIBS_botai_fuzz corvane_fuzz_botlib)
set(CORVANE_FUZZ_LIBS_botchat_fuzz corvane_fuzz_botlib)
set(CORVANE_FUZZ_LIBS_routecache_fuzz corvane_fuzz_botlib)
set(CORVANE_FUZZ_LIBS_botitems_fuzz corvane_fuzz_botlib)
