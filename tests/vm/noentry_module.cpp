// A shared library with neither entry.
extern "C" __attribute__((visibility("default"))) int NotAModule(void) { return 0; }
