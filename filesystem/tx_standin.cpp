// Stand-in for the string packages until they land.
#include "filesystem/textor_interface.h"

void TX_Init(void) {}
const char *TX_GetString(const char *) { return ""; }
