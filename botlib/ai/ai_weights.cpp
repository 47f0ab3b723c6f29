// Fuzzy weight configurations and the genetic selection.
#include "botlib/ai/ai_weights.h"

#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cstring>

// Parses weight files into trees of thresholds, evaluates them against an inventory, and varies,
// mixes and scales the balanced weights in them. A weight owns a linked list of separators, one
// per case, and a separator either carries a weight or has a child list for a nested switch. Files
// read while bot_reloadcharacters is zero stay in this array and are handed out again by name, so
// their holders share one object and see each other's changes. The last functions pick two parents
// and a child from an array of ranks.
static weightconfig_s *weightFileList[MAX_WEIGHTFILES];

static bool ReloadCharacters() { return LibVarGetValue("bot_reloadcharacters") != 0; }

// ---------------------------------------------------------------- reading

static int ReadValue(source_s *source, float *value) {
    token_s token;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    // The minus sign arrives as a token of its own. The number behind it must still be there and
    // is read but dropped, so -5 gives 0 with a warning instead of an error.
    if (!strcmp(token.text, "-")) {
        SourceWarning(source, "negative value set to zero");
        if (!PC_ExpectAnyToken(source, &token)) {
            SourceError(source, "Missing return value");
            return 0;
        }
        if (token.type != TOKENTYPE_NUMBER) {
            SourceError(source, "invalid return value %s", token.text);
            return 0;
        }
        *value = 0;
        return 1;
    }
    if (token.type != TOKENTYPE_NUMBER) {
        SourceError(source, "invalid return value %s", token.text);
        return 0;
    }
    *value = (float)token.floatValue;
    return 1;
}

// Reads what follows the word return, up to and including the semicolon. For balance(50, 10, 90)
// the weight is 50 and may move between 10 and 90.
static int ReadFuzzyWeight(source_s *source, fuzzyseperator_s *fs) {
    if (PC_CheckTokenString(source, "balance")) {
        fs->type = WT_BALANCE;
        if (!PC_ExpectTokenString(source, "(")) return 0;
        if (!ReadValue(source, &fs->weight)) return 0;
        if (!PC_ExpectTokenString(source, ",")) return 0;
        if (!ReadValue(source, &fs->minweight)) return 0;
        if (!PC_ExpectTokenString(source, ",")) return 0;
        if (!ReadValue(source, &fs->maxweight)) return 0;
        if (!PC_ExpectTokenString(source, ")")) return 0;
    } else {
        fs->type = 0;
        if (!ReadValue(source, &fs->weight)) return 0;
        // A plain number gets an empty range, so RandomInRange yields exactly that number. Its
        // type keeps the evolving and scaling functions away from it.
        fs->minweight = fs->maxweight = fs->weight;
    }
    return PC_ExpectTokenString(source, ";");
}

// Recurses only into children and loops along the siblings, so the stack depth follows the nesting
// of switches and not the number of cases.
static void FreeFuzzySeperators_r(fuzzyseperator_s *fs) {
    while (fs) {
        fuzzyseperator_s *next = fs->next;
        FreeFuzzySeperators_r(fs->child);
        FreeMemory(fs);
        fs = next;
    }
}

static fuzzyseperator_s *NewSeperator(int index, int value) {
    fuzzyseperator_s *fs = (fuzzyseperator_s *)GetClearedMemory(sizeof(fuzzyseperator_s));
    if (!fs) Com_Error(ERROR_FATAL, "out of token space");
    fs->index = index;
    fs->value = value;
    return fs;
}

// Nesting of switches is bounded by the text; each level is one call.
static fuzzyseperator_s *ReadFuzzySeperators_r(source_s *source, int depth) {
    token_s token;
    // Bounds the recursion, so that a deeply nested text ends in an error and not in an exhausted
    // stack.
    if (depth > 64) {
        SourceError(source, "switches nested too deeply");
        return nullptr;
    }
    if (!PC_ExpectTokenString(source, "(")) return nullptr;
    if (!PC_ExpectTokenType(source, TOKENTYPE_NUMBER, TOKENTYPE_INTEGER, &token)) return nullptr;
    // One inventory index serves the whole switch and is copied into each of its separators,
    // including an added default.
    const int index = (int)token.intValue;
    if (!PC_ExpectTokenString(source, ")")) return nullptr;
    if (!PC_ExpectTokenString(source, "{")) return nullptr;
    if (!PC_ExpectAnyToken(source, &token)) return nullptr;
    fuzzyseperator_s *first = nullptr, *last = nullptr;
    bool founddefault = false;
    // Frees the cases read so far, with their children. A nested call that fails has already freed
    // its own list and returned null, so nothing is freed twice.
    auto fail = [&]() -> fuzzyseperator_s * {
        FreeFuzzySeperators_r(first);
        return nullptr;
    };
    // Each pass starts with a case or default word already in token; the end of the loop fetches
    // the next one. A switch with no cases is therefore an error, and last is set whenever the
    // loop is left by its break.
    for (;;) {
        const bool isdefault = !strcmp(token.text, "default");
        if (!isdefault && strcmp(token.text, "case") != 0) {
            SourceError(source, "invalid name %s", token.text);
            return fail();
        }
        fuzzyseperator_s *fs = NewSeperator(index, 0);
        // The separator is linked before it is filled in, so that fail() reaches it when a later
        // token is wrong.
        if (last) last->next = fs;
        else first = fs;
        last = fs;
        if (isdefault) {
            if (founddefault) {
                SourceError(source, "switch already has a default");
                return fail();
            }
            // Evaluation recognises the default by this value in the list, not by a separate flag.
            fs->value = WEIGHT_DEFAULTVALUE;
            founddefault = true;
        } else {
            if (!PC_ExpectTokenType(source, TOKENTYPE_NUMBER, TOKENTYPE_INTEGER, &token)) return fail();
            fs->value = (int)token.intValue;
        }
        if (!PC_ExpectTokenString(source, ":")) return fail();
        if (!PC_ExpectAnyToken(source, &token)) return fail();
        bool newindent = false;
        if (!strcmp(token.text, "{")) {
            newindent = true;
            if (!PC_ExpectAnyToken(source, &token)) return fail();
        }
        if (!strcmp(token.text, "return")) {
            if (!ReadFuzzyWeight(source, fs)) return fail();
        } else if (!strcmp(token.text, "switch")) {
            fs->child = ReadFuzzySeperators_r(source, depth + 1);
            if (!fs->child) return fail();
        } else {
            SourceError(source, "invalid name %s", token.text);
            return fail();
        }
        if (newindent && !PC_ExpectTokenString(source, "}")) return fail();
        if (!PC_ExpectAnyToken(source, &token)) return fail();
        if (!strcmp(token.text, "}")) break;
    }
    if (!founddefault) {
        SourceWarning(source, "switch without default");
        // The added default has weight 0 from the cleared memory. With a last case at 20, an
        // inventory value from 20 up to the default's threshold thus evaluates to 0.
        fuzzyseperator_s *fs = NewSeperator(index, WEIGHT_DEFAULTVALUE);
        last->next = fs;
    }
    return first;
}

// Frees without asking the cache, so it is meant for a configuration that failed to load or for
// the shutdown of the cache itself.
static void FreeWeightConfigNow(weightconfig_s *config) {
    for (int i = 0; i < config->numweights; i++) {
        FreeFuzzySeperators_r(config->weights[i].firstseperator);
        if (config->weights[i].name) FreeMemory(config->weights[i].name);
    }
    FreeMemory(config);
}

static bool InCache(const weightconfig_s *config) {
    for (weightconfig_s *c : weightFileList) {
        if (c == config) return true;
    }
    return false;
}

// A cached configuration is left alone here, as other holders may have the same pointer. Null is
// accepted.
void FreeWeightConfig2(weightconfig_s *config) {
    if (config && !InCache(config)) FreeWeightConfigNow(config);
}

// What the cache holds is freed only by the cache, whatever the variable
// says now; every other configuration is its holder's.
void FreeWeightConfig(weightconfig_s *config) { FreeWeightConfig2(config); }

weightconfig_s *ReadWeightConfig(const char *filename) {
    int avail = -1;
    // Read once and kept, so that looking up a slot and storing into it follow the same decision
    // even if the variable changes.
    const bool cache = !ReloadCharacters();
    if (cache) {
        for (int n = 0; n < MAX_WEIGHTFILES; n++) {
            weightconfig_s *wc = weightFileList[n];
            if (!wc) {
                if (avail < 0) avail = n;
                continue;
            }
            if (!strcmp(wc->filename, filename)) return wc;
        }
        // With every slot taken, a file that is not yet cached is refused before it is opened;
        // those already cached are still found above.
        if (avail < 0) {
            BotImport().Print(BOTPRINT_ERROR, "weightFileList was full trying to load %s\n", filename);
            return nullptr;
        }
    }
    source_s *source = LoadSourceFileIn("botfiles", filename);
    if (!source) return nullptr;
    weightconfig_s *config = (weightconfig_s *)GetClearedMemory(sizeof(weightconfig_s));
    if (!config) {
        FreeSource(source);
        return nullptr;
    }
    K_strncpyz(config->filename, filename, sizeof(config->filename));
    // Serves every error after the allocation. It relies on numweights covering just the entries
    // whose name has been allocated.
    auto fail = [&]() -> weightconfig_s * {
        FreeSource(source);
        FreeWeightConfigNow(config);
        return nullptr;
    };
    token_s token;
    while (PC_ReadToken(source, &token)) {
        if (strcmp(token.text, "weight") != 0) {
            SourceError(source, "invalid name %s", token.text);
            return fail();
        }
        if (config->numweights >= MAX_WEIGHTS) {
            // Too many weights is no failure: the first MAX_WEIGHTS are kept and the rest of the
            // text is not read.
            SourceWarning(source, "too many fuzzy weights");
            break;
        }
        if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) return fail();
        StripDoubleQuotes(token.text);
        weight_s *w = &config->weights[config->numweights];
        const size_t len = strlen(token.text);
        w->name = (char *)GetMemory(len + 1);
        if (!w->name) return fail();
        memcpy(w->name, token.text, len + 1);
        config->numweights++;  // the name is owned from here
        if (!PC_ExpectAnyToken(source, &token)) return fail();
        bool newindent = false;
        if (!strcmp(token.text, "{")) {
            newindent = true;
            if (!PC_ExpectAnyToken(source, &token)) return fail();
        }
        if (!strcmp(token.text, "switch")) {
            w->firstseperator = ReadFuzzySeperators_r(source, 0);
            if (!w->firstseperator) return fail();
        } else if (!strcmp(token.text, "return")) {
            // A weight without a switch becomes a single separator. With no next entry,
            // FuzzyWeight_r returns its weight whatever the inventory holds.
            w->firstseperator = NewSeperator(0, WEIGHT_DEFAULTVALUE);
            if (!ReadFuzzyWeight(source, w->firstseperator)) return fail();
        } else {
            SourceError(source, "invalid name %s", token.text);
            return fail();
        }
        if (newindent && !PC_ExpectTokenString(source, "}")) return fail();
    }
    FreeSource(source);
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    // Stored only after a complete load, so a broken file never gets into the cache and is tried
    // again on the next call.
    if (cache) weightFileList[avail] = config;
    return config;
}

// Returns the index for FuzzyWeight, or -1 when no name matches exactly; with equal names the
// first one counts.
int FindFuzzyWeight(weightconfig_s *wc, const char *name) {
    for (int i = 0; i < wc->numweights; i++) {
        if (!strcmp(wc->weights[i].name, name)) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- evaluation

static int InventoryValue(const int *inventory, int index) {
    // The index comes from the text of the file and is not checked while reading, so the bounds
    // are applied here; an index outside the inventory counts as 0.
    return index >= 0 && index < BOT_INVENTORY_SIZE ? inventory[index] : 0;
}

// The blend of two neighbouring cases; a threshold pair that does not rise
// (the file's order) gives the first case's weight.
static float Blend(int v, const fuzzyseperator_s *fs, float w1, float w2) {
    // There is nothing to blend towards the default, so its weight holds right from the last case
    // value onwards.
    if (fs->next->value == WEIGHT_DEFAULTVALUE) return w2;
    const double span = (double)fs->next->value - (double)fs->value;
    if (!(span > 0)) return w1;
    // With cases 10 giving 100 and 20 giving 50, a value of 12 has scale 0.2 and yields 0.8 * 100
    // + 0.2 * 50 = 90.
    const float scale = (float)(((double)v - (double)fs->value) / span);
    return (1 - scale) * w1 + scale * w2;
}

static float FuzzyWeight_r(const int *inventory, const fuzzyseperator_s *fs) {
    for (;;) {
        const int v = InventoryValue(inventory, fs->index);
        // Can only hold for the first separator, since the loop moves on only when the value has
        // reached the next threshold. Below the first case the weight is that of the first case,
        // without blending.
        if (v < fs->value) return fs->child ? FuzzyWeight_r(inventory, fs->child) : fs->weight;
        if (!fs->next) return fs->weight;
        if (v < fs->next->value) {
            // Both neighbours are worked out in full before blending, so nested switches
            // contribute their own blended results.
            const float w1 = fs->child ? FuzzyWeight_r(inventory, fs->child) : fs->weight;
            const float w2 = fs->next->child ? FuzzyWeight_r(inventory, fs->next->child) : fs->next->weight;
            return Blend(v, fs, w1, w2);
        }
        fs = fs->next;
    }
}

static float RandomInRange(const fuzzyseperator_s *fs) {
    return fs->minweight + K_flrand(0, 1) * (fs->maxweight - fs->minweight);
}

// Walks the list as FuzzyWeight_r does, but draws each weight from its range, so two calls with
// the same inventory can differ.
static float FuzzyWeightUndecided_r(const int *inventory, const fuzzyseperator_s *fs) {
    for (;;) {
        const int v = InventoryValue(inventory, fs->index);
        if (v < fs->value) return fs->child ? FuzzyWeightUndecided_r(inventory, fs->child) : RandomInRange(fs);
        if (!fs->next) return fs->weight;
        if (v < fs->next->value) {
            const float w1 = fs->child ? FuzzyWeightUndecided_r(inventory, fs->child) : RandomInRange(fs);
            const float w2 =
                fs->next->child ? FuzzyWeightUndecided_r(inventory, fs->next->child) : RandomInRange(fs->next);
            return Blend(v, fs, w1, w2);
        }
        fs = fs->next;
    }
}

float FuzzyWeight(const int *inventory, weightconfig_s *wc, int weightnum) {
    // An index of -1 from FindFuzzyWeight may be passed in unchecked; it evaluates to 0.
    if (weightnum < 0 || weightnum >= wc->numweights || !wc->weights[weightnum].firstseperator) return 0;
    return FuzzyWeight_r(inventory, wc->weights[weightnum].firstseperator);
}

float FuzzyWeightUndecided(const int *inventory, weightconfig_s *wc, int weightnum) {
    if (weightnum < 0 || weightnum >= wc->numweights || !wc->weights[weightnum].firstseperator) return 0;
    return FuzzyWeightUndecided_r(inventory, wc->weights[weightnum].firstseperator);
}

// ---------------------------------------------------------------- evolution

static void EvolveFuzzySeperator_r(fuzzyseperator_s *fs) {
    for (; fs; fs = fs->next) {
        if (fs->child) {
            EvolveFuzzySeperator_r(fs->child);
        } else if (fs->type == WT_BALANCE) {
            const float range = fs->maxweight - fs->minweight;
            // About one draw in a hundred may move the weight by up to the whole range, the others
            // by up to half of it. For a range of 10 to 90 that is 80 or 40 either way.
            if (K_flrand(0, 1) < 0.01f) fs->weight += K_flrand(-1, 1) * range;
            else fs->weight += K_flrand(-1, 1) * range * 0.5f;
            // The weight is not pulled back into its range; the range grows to take it in. A
            // weight of 80 in 10 to 90 that moves by 20 raises maxweight to 100, which also makes
            // later steps larger.
            if (fs->weight < fs->minweight) fs->minweight = fs->weight;
            else if (fs->weight > fs->maxweight) fs->maxweight = fs->weight;
        }
    }
}

void EvolveWeightConfig(weightconfig_s *config) {
    for (int i = 0; i < config->numweights; i++) EvolveFuzzySeperator_r(config->weights[i].firstseperator);
}

// Walks three trees in step, led by the first. The output must already have the matching shape, as
// separators are neither created nor copied, and plain weights in it keep their values.
static int InterbreedFuzzySeperator_r(fuzzyseperator_s *fs1, fuzzyseperator_s *fs2, fuzzyseperator_s *fsout) {
    for (;;) {
        if (fs1->child) {
            if (!fs2->child || !fsout->child) {
                BotImport().Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal child\n");
                return 0;
            }
            if (!InterbreedFuzzySeperator_r(fs1->child, fs2->child, fsout->child)) return 0;
        } else if (fs1->type == WT_BALANCE) {
            if (fs2->type != WT_BALANCE || fsout->type != WT_BALANCE) {
                BotImport().Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal balance\n");
                return 0;
            }
            // The child gets the mean, so 40 and 80 give 60. Its own bounds are kept and only
            // widened if the mean falls outside them.
            fsout->weight = (fs1->weight + fs2->weight) / 2;
            if (fsout->weight > fsout->maxweight) fsout->maxweight = fsout->weight;
            if (fsout->weight < fsout->minweight) fsout->minweight = fsout->weight;
        }
        if (!fs1->next) return 1;
        if (!fs2->next || !fsout->next) {
            BotImport().Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal next\n");
            return 0;
        }
        fs1 = fs1->next;
        fs2 = fs2->next;
        fsout = fsout->next;
    }
}

void InterbreedWeightConfigs(weightconfig_s *config1, weightconfig_s *config2, weightconfig_s *configout) {
    // Weights are paired by position and not by name, so the three configurations should come from
    // the same layout.
    if (config1->numweights != config2->numweights || config1->numweights != configout->numweights) {
        BotImport().Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal numweights\n");
        return;
    }
    for (int i = 0; i < config1->numweights; i++) {
        fuzzyseperator_s *a = config1->weights[i].firstseperator, *b = config2->weights[i].firstseperator,
                         *c = configout->weights[i].firstseperator;
        if (a && b && c) InterbreedFuzzySeperator_r(a, b, c);
    }
}

static void ScaleFuzzySeperator_r(fuzzyseperator_s *fs, float scale) {
    for (; fs; fs = fs->next) {
        if (fs->child) {
            ScaleFuzzySeperator_r(fs->child, scale);
        } else if (fs->type == WT_BALANCE) {
            // Sets the weight from its bounds, whatever it was before. For 20 to 80, a scale of
            // 0.5 gives 50, while 0.9 gives 90 and is held at 80.
            fs->weight = (fs->maxweight + fs->minweight) * scale;
            if (fs->weight < fs->minweight) fs->weight = fs->minweight;
            else if (fs->weight > fs->maxweight) fs->weight = fs->maxweight;
        }
    }
}

void ScaleWeight(weightconfig_s *config, const char *name, float scale) {
    if (scale < 0) scale = 0;
    else if (scale > 1) scale = 1;
    const int i = FindFuzzyWeight(config, name);
    // An unknown name changes nothing and is not reported.
    if (i >= 0) ScaleFuzzySeperator_r(config->weights[i].firstseperator, scale);
}

static void ScaleFuzzySeperatorBalanceRange_r(fuzzyseperator_s *fs, float scale) {
    for (; fs; fs = fs->next) {
        if (fs->child) {
            ScaleFuzzySeperatorBalanceRange_r(fs->child, scale);
        } else if (fs->type == WT_BALANCE) {
            // Both bounds move relative to the middle, which must be taken before either changes.
            // For 20 to 80, a scale of 0.5 gives 35 to 65, and 0 shrinks the range to 50; the
            // weight itself is not touched.
            const float mid = (fs->minweight + fs->maxweight) * 0.5f;
            fs->maxweight = (fs->maxweight - mid) * scale + mid;
            fs->minweight = (fs->minweight - mid) * scale + mid;
            // Keeps the range from ending up reversed, for example when the text gave a minimum
            // above the maximum.
            if (fs->maxweight < fs->minweight) fs->maxweight = fs->minweight;
        }
    }
}

void ScaleFuzzyBalanceRange(weightconfig_s *config, float scale) {
    if (scale < 0) scale = 0;
    else if (scale > 100) scale = 100;
    for (int i = 0; i < config->numweights; i++)
        ScaleFuzzySeperatorBalanceRange_r(config->weights[i].firstseperator, scale);
}

void BotShutdownWeights(void) {
    // Whoever holds a cached configuration must let go of it first. Once the slots are null,
    // FreeWeightConfig no longer recognises the pointer as cached and would free it a second time,
    // so BotShutdownWeaponAI belongs before this call.
    for (weightconfig_s *&wc : weightFileList) {
        if (wc) FreeWeightConfigNow(wc);
        wc = nullptr;
    }
}

// ---------------------------------------------------------------- genetic selection

static int GeneticSelection(int numranks, const float *rankings) {
    float sum = 0;
    for (int i = 0; i < numranks; i++) {
        if (rankings[i] >= 0) sum += rankings[i];
    }
    if (sum > 0) {
        for (int i = 0; i < numranks; i++) {
            if (rankings[i] < 0) continue;
            sum -= rankings[i];
            if (sum <= 0) return i;
        }
    }
    const float r = K_flrand(0, 1);
    if (numranks <= 0) return 0;
    int index = (int)(r * (float)numranks);
    // A draw of exactly 1 would give an index one past the end.
    if (index >= numranks) index = numranks - 1;
    // Negative entries are out of the running, so the search goes on from the drawn index and
    // wraps round. With 4 ranks and a draw of 0.6 it starts at 2, then tries 3, 0 and 1.
    for (int i = 0; i < numranks; i++) {
        if (rankings[index] >= 0) return index;
        index = (index + 1) % numranks;
    }
    return 0;
}

int GeneticParentsAndChildSelection(int numranks, float *ranks, int *parent1, int *parent2, int *child) {
    float rankings[256];
    // The limit is the size of the local array that the ranks are copied into.
    if (numranks > 256) {
        BotImport().Print(BOTPRINT_WARNING, "GeneticParentsAndChildSelection: too many bots\n");
        *parent1 = *parent2 = *child = 0;
        return 0;
    }
    int valid = 0;
    for (int i = 0; i < numranks; i++) {
        if (ranks[i] >= 0) valid++;
    }
    // Two parents and a child need three different entries with a rank of 0 or more. This also
    // stops a negative count before it reaches the memcpy size.
    if (numranks <= 0 || valid < 3) {
        BotImport().Print(BOTPRINT_WARNING, "GeneticParentsAndChildSelection: too few valid bots\n");
        *parent1 = *parent2 = *child = 0;
        return 0;
    }
    // Works on a copy, since entries are struck out and rewritten below while the caller's ranks
    // must stay as they are.
    memcpy(rankings, ranks, sizeof(float) * (size_t)numranks);
    *parent1 = GeneticSelection(numranks, rankings);
    // A negative rank strikes the entry out, so neither the second parent nor the child can be the
    // same one.
    rankings[*parent1] = -1;
    *parent2 = GeneticSelection(numranks, rankings);
    rankings[*parent2] = -1;
    float max = 0;
    for (int i = 0; i < numranks; i++) {
        if (rankings[i] >= 0 && rankings[i] > max) max = rankings[i];
    }
    for (int i = 0; i < numranks; i++) {
        // Turns the remaining ranks round for the choice of the child, so that the lowest becomes
        // the largest: 2, 5 and 9 become 7, 4 and 0. Struck-out entries stay negative.
        if (rankings[i] >= 0) rankings[i] = max - rankings[i];
    }
    *child = GeneticSelection(numranks, rankings);
    return 1;
}
