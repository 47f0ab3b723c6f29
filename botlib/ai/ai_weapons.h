// Weapons: the weapon configuration ("weapons.c" under "botfiles", read at
// library set-up into one hunk block) and per-bot weapon states holding the
// fuzzy weapon weights that choose the best fight weapon.
#pragma once

#include "botlib/bot_records.h"

int BotSetupWeaponAI(void);
void BotShutdownWeaponAI(void);
int BotChooseBestFightWeapon(int weaponstate, int *inventory);
void BotGetWeaponInfo(int weaponstate, int weapon, weaponinfo_s *weaponinfo);
int BotLoadWeaponWeights(int weaponstate, char *filename);
int BotAllocWeaponState(void);
void BotFreeWeaponState(int weaponstate);
void BotResetWeaponState(int weaponstate);
