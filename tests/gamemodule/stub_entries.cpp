// The two variants of the test game module that a server must refuse:
//   GAMEMODULE_NULLAPI  GetModuleAPI that returns null
//   GAMEMODULE_NOENTRY  no entry at all (one unrelated export)
#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(GAMEMODULE_NULLAPI)
EXPORT void *GetModuleAPI(int, void *) { return nullptr; }
#elif defined(GAMEMODULE_NOENTRY)
EXPORT int zumpgame_no_entry(void) { return 0; }
#endif
