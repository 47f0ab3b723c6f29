# The libraries each fuzz target links beyond the harness (which brings the
# message layer, the filesystem and the common runtime); shared by the
# libFuzzer build (fuzz/) and the regression replay (tests/fuzzreplay/).
set(CORVANE_FUZZ_LIBS_bsp_fuzz corvane_collision)
set(CORVANE_FUZZ_LIBS_packet_fuzz corvane_server)
set(CORVANE_FUZZ_LIBS_ksb_fuzz corvane_scripting)
set(CORVANE_FUZZ_LIBS_models_fuzz corvane_server)
