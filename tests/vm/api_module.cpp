// A table-interface module: GetModuleAPI hands back a table whose first slot
// reports the version and import pointer it was given.
#include <cstdint>

static int lastVersion;
static void *lastImports;
static int Probe(int which) { return which == 0 ? lastVersion : (int)(intptr_t)lastImports; }
static void *table[1] = {(void *)Probe};

extern "C" __attribute__((visibility("default"))) void *GetModuleAPI(int version, void *imports) {
    lastVersion = version;
    lastImports = imports;
    return table;
}
// Also offers the legacy pair: a module with both is bound through the table.
extern "C" __attribute__((visibility("default"))) void dllEntry(void *) {}
extern "C" __attribute__((visibility("default"))) intptr_t vmMain(int command, ...) { return command; }
