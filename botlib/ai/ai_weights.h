// Fuzzy weights: configurations of named weights, each a tree of switches on
// inventory indexes with plain and balance leaves; decided and undecided
// evaluation, evolution, interbreeding; and the genetic selection of parents
// and a child among ranked bots.
//
// Inventories are arrays of BOT_INVENTORY_SIZE ints (bot_records.h): a switch
// on an index outside it reads 0. A configuration in the cache (filled while
// "bot_reloadcharacters" reads 0) is shared and freed only by the cache
// (BotShutdownWeights); FreeWeightConfig frees every other one.
#pragma once

#include "botlib/bot_records.h"

#define MAX_WEIGHTS 128
#define WT_BALANCE 1
#define MAX_WEIGHTFILES 128
#define WEIGHT_DEFAULTVALUE 999999  // the default case's threshold

struct fuzzyseperator_s {
    int index;   // inventory index the switch tests
    int value;   // case threshold; WEIGHT_DEFAULTVALUE for the default case
    int type;    // 0 plain, WT_BALANCE
    float weight;
    float minweight;
    float maxweight;
    fuzzyseperator_s *child;
    fuzzyseperator_s *next;
};

struct weight_s {
    char *name;
    fuzzyseperator_s *firstseperator;
};

struct weightconfig_s {
    int numweights;
    weight_s weights[MAX_WEIGHTS];
    char filename[64];
};

weightconfig_s *ReadWeightConfig(const char *filename);
void FreeWeightConfig(weightconfig_s *config);
void FreeWeightConfig2(weightconfig_s *config);  // frees unless the cache holds it
int FindFuzzyWeight(weightconfig_s *wc, const char *name);
float FuzzyWeight(const int *inventory, weightconfig_s *wc, int weightnum);
float FuzzyWeightUndecided(const int *inventory, weightconfig_s *wc, int weightnum);
void EvolveWeightConfig(weightconfig_s *config);
void InterbreedWeightConfigs(weightconfig_s *config1, weightconfig_s *config2, weightconfig_s *configout);
void ScaleWeight(weightconfig_s *config, const char *name, float scale);
void ScaleFuzzyBalanceRange(weightconfig_s *config, float scale);
void BotShutdownWeights(void);
int GeneticParentsAndChildSelection(int numranks, float *ranks, int *parent1, int *parent2, int *child);
