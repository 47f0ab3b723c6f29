// Bot characters: numbered characteristics per skill, loaded from character
// files under "botfiles" with the default character "bots/default_c.c"
// filling gaps, interpolated between the skills 1, 4 and 5, and cached in 32
// handle slots. While "bot_reloadcharacters" reads 0 characters are shared
// and BotFreeCharacter does nothing. A character loaded while it read 0 is
// the cache's and is freed only at shutdown; any other is freed when the
// last bot that got its handle frees it.
#pragma once

#define MAX_CHARACTERISTICS 80
#define DEFAULT_CHARACTER "bots/default_c.c"

int BotLoadCharacter(char *charfile, float skill);
void BotFreeCharacter(int handle);
float Characteristic_Float(int character, int index);
float Characteristic_BFloat(int character, int index, float min, float max);
int Characteristic_Integer(int character, int index);
int Characteristic_BInteger(int character, int index, int min, int max);
void Characteristic_String(int character, int index, char *buf, int size);
void BotShutdownCharacters(void);
