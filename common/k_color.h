// Colour constants: the text colour-code table ("^" and a digit), named
// colours and the interface colour table. Colours are red, green, blue,
// alpha in 0..1.
#pragma once

#include "common/k_shared.h"

// Sixteen rows leave six past the last digit. A code maps to its row by subtracting '0', so '3'
// gives 3, yellow. An index masked with 15 would stay inside the array, but 10 to 15 yield alpha 0
// as well as zero colour, unlike the opaque digit rows.
#define COLOR_TABLE_SIZE 16  // digits 0 to 9; entries 10 to 15 are zero
// 13 single colours plus 11 hues times 5 levels makes 68. A shade sits at 13 + 11 * level + hue,
// both counted from 0: level 2 (0.6) and hue 3 give 38, the row 0.3, 0.6, 0. Extra rows would not
// compile, while missing ones would silently become zeros.
#define UI_COLOR_TABLE_SIZE 68

// Row order is the meaning of the digit, so moving a row recolours text that already carries
// codes. Indices do not carry over to colorTable: 3 is yellow here but green there. Being inline,
// the table can be defined in a header that several sources include.
inline constexpr vec4_t g_color_table[COLOR_TABLE_SIZE] = {
    {0.0f, 0.0f, 0.0f, 1.0f},  // 0 black
    {1.0f, 0.0f, 0.0f, 1.0f},  // 1 red
    {0.0f, 1.0f, 0.0f, 1.0f},  // 2 green
    {1.0f, 1.0f, 0.0f, 1.0f},  // 3 yellow
    {0.0f, 0.0f, 1.0f, 1.0f},  // 4 blue
    {0.0f, 1.0f, 1.0f, 1.0f},  // 5 cyan
    {1.0f, 0.0f, 1.0f, 1.0f},  // 6 magenta
    {1.0f, 1.0f, 1.0f, 1.0f},  // 7 white
    {1.0f, 0.5f, 0.0f, 1.0f},  // 8 orange
    {0.5f, 0.5f, 0.5f, 1.0f},  // 9 grey
};

// These constants hold their own copies of the values, so an edit here leaves both tables
// unchanged. The whole-number initialisers are constants that convert exactly to float, which
// brace initialisation accepts.
inline constexpr vec4_t colorBlack = {0, 0, 0, 1};
inline constexpr vec4_t colorRed = {1, 0, 0, 1};
inline constexpr vec4_t colorGreen = {0, 1, 0, 1};
inline constexpr vec4_t colorBlue = {0, 0, 1, 1};
inline constexpr vec4_t colorYellow = {1, 1, 0, 1};
inline constexpr vec4_t colorOrange = {1, 0.5f, 0, 1};
inline constexpr vec4_t colorMagenta = {1, 0, 1, 1};
inline constexpr vec4_t colorCyan = {0, 1, 1, 1};
inline constexpr vec4_t colorWhite = {1, 1, 1, 1};
// The three greys step down by 0.25 and equal entries 9 to 11 of colorTable; the middle one also
// equals digit 9.
inline constexpr vec4_t colorLtGrey = {0.75f, 0.75f, 0.75f, 1};
inline constexpr vec4_t colorMdGrey = {0.5f, 0.5f, 0.5f, 1};
inline constexpr vec4_t colorDkGrey = {0.25f, 0.25f, 0.25f, 1};
// Red exceeds green here, so the tint leans to violet; neither table holds this value.
inline constexpr vec4_t colorLtBlue = {0.367f, 0.261f, 0.722f, 1};
// Close to colorTable entry 33 (0.2, 0, 0.4) but not equal, so an exact comparison between them
// fails.
inline constexpr vec4_t colorDkBlue = {0.199f, 0.0f, 0.398f, 1};

// Entries 13 onwards are tinted shades: eleven hues at five brightness
// levels. Nothing in the server reads this table.
inline constexpr vec4_t colorTable[UI_COLOR_TABLE_SIZE] = {
    {0.0f, 0.0f, 0.0f, 0.0f},     // transparent black
    {0.0f, 0.0f, 0.0f, 1.0f},     // black
    {1.0f, 0.0f, 0.0f, 1.0f},     // red
    {0.0f, 1.0f, 0.0f, 1.0f},     // green
    {0.0f, 0.0f, 1.0f, 1.0f},     // blue
    {1.0f, 1.0f, 0.0f, 1.0f},     // yellow
    {1.0f, 0.0f, 1.0f, 1.0f},     // magenta
    {0.0f, 1.0f, 1.0f, 1.0f},     // cyan
    {1.0f, 1.0f, 1.0f, 1.0f},     // white
    {0.75f, 0.75f, 0.75f, 1.0f},  // light grey
    {0.5f, 0.5f, 0.5f, 1.0f},     // medium grey
    {0.25f, 0.25f, 0.25f, 1.0f},  // dark grey
    {0.15f, 0.15f, 0.15f, 1.0f},  // darkest grey
    {0.200f, 0.000f, 0.000f, 1.0f},
    {0.200f, 0.100f, 0.000f, 1.0f},
    {0.200f, 0.200f, 0.000f, 1.0f},
    {0.100f, 0.200f, 0.000f, 1.0f},
    {0.000f, 0.200f, 0.000f, 1.0f},
    {0.000f, 0.200f, 0.100f, 1.0f},
    {0.000f, 0.200f, 0.200f, 1.0f},
    {0.000f, 0.100f, 0.200f, 1.0f},
    {0.000f, 0.000f, 0.200f, 1.0f},
    {0.100f, 0.000f, 0.200f, 1.0f},
    {0.200f, 0.000f, 0.200f, 1.0f},
    {0.400f, 0.000f, 0.000f, 1.0f},
    {0.400f, 0.200f, 0.000f, 1.0f},
    {0.400f, 0.400f, 0.000f, 1.0f},
    {0.200f, 0.400f, 0.000f, 1.0f},
    {0.000f, 0.400f, 0.000f, 1.0f},
    {0.000f, 0.400f, 0.200f, 1.0f},
    {0.000f, 0.400f, 0.400f, 1.0f},
    {0.000f, 0.200f, 0.400f, 1.0f},
    {0.000f, 0.000f, 0.400f, 1.0f},
    {0.200f, 0.000f, 0.400f, 1.0f},
    {0.400f, 0.000f, 0.400f, 1.0f},
    {0.600f, 0.000f, 0.000f, 1.0f},
    {0.600f, 0.300f, 0.000f, 1.0f},
    {0.600f, 0.600f, 0.000f, 1.0f},
    {0.300f, 0.600f, 0.000f, 1.0f},
    {0.000f, 0.600f, 0.000f, 1.0f},
    {0.000f, 0.600f, 0.300f, 1.0f},
    {0.000f, 0.600f, 0.600f, 1.0f},
    {0.000f, 0.300f, 0.600f, 1.0f},
    {0.000f, 0.000f, 0.600f, 1.0f},
    {0.300f, 0.000f, 0.600f, 1.0f},
    {0.600f, 0.000f, 0.600f, 1.0f},
    {0.800f, 0.000f, 0.000f, 1.0f},
    {0.800f, 0.400f, 0.000f, 1.0f},
    {0.800f, 0.800f, 0.000f, 1.0f},
    {0.400f, 0.800f, 0.000f, 1.0f},
    {0.000f, 0.800f, 0.000f, 1.0f},
    {0.000f, 0.800f, 0.400f, 1.0f},
    {0.000f, 0.800f, 0.800f, 1.0f},
    {0.000f, 0.400f, 0.800f, 1.0f},
    {0.000f, 0.000f, 0.800f, 1.0f},
    {0.400f, 0.000f, 0.800f, 1.0f},
    {0.800f, 0.000f, 0.800f, 1.0f},
    {1.000f, 0.000f, 0.000f, 1.0f},
    {1.000f, 0.500f, 0.000f, 1.0f},
    {1.000f, 1.000f, 0.000f, 1.0f},
    {0.500f, 1.000f, 0.000f, 1.0f},
    {0.000f, 1.000f, 0.000f, 1.0f},
    {0.000f, 1.000f, 0.500f, 1.0f},
    {0.000f, 1.000f, 1.000f, 1.0f},
    {0.000f, 0.500f, 1.000f, 1.0f},
    {0.000f, 0.000f, 1.000f, 1.0f},
    {0.500f, 0.000f, 1.000f, 1.0f},
    {1.000f, 0.000f, 1.000f, 1.0f},
};
