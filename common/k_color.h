// Colour constants: the text colour-code table ("^" and a digit), named
// colours and the interface colour table. Colours are red, green, blue,
// alpha in 0..1.
#pragma once

#include "common/k_shared.h"

#define COLOR_TABLE_SIZE 16  // digits 0 to 9; entries 10 to 15 are zero
#define UI_COLOR_TABLE_SIZE 68

extern const vec4_t g_color_table[COLOR_TABLE_SIZE];
// Entries 13 onwards are our own tinted shades (no reader in the server).
extern const vec4_t colorTable[UI_COLOR_TABLE_SIZE];

extern const vec4_t colorBlack, colorRed, colorGreen, colorBlue, colorYellow, colorOrange,
    colorMagenta, colorCyan, colorWhite, colorLtGrey, colorMdGrey, colorDkGrey, colorLtBlue,
    colorDkBlue;
