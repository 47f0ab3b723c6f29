// Localised string packages: ".str" files (with optional ".ste" companions)
// under "strings/<language>", looked up by key.
#pragma once

void TX_Init(void);
const char *TX_GetString(const char *key);
