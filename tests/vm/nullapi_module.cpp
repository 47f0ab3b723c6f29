// A module whose API entry refuses every version.
extern "C" __attribute__((visibility("default"))) void *GetModuleAPI(int, void *) { return nullptr; }
