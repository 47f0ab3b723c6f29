// Bot configuration texts for tests and fuzz seeds, written in the bot
// library's precompiler language, and a writer that puts them under a
// generated base directory ("<base>/botfiles/<name>", the folder the bot
// library reads its data files from).
#pragma once

#include <string>
#include <vector>

namespace corvane_test {

struct BotFile {
    std::string name;  // relative to the botfiles folder, or to the base folder for module texts
    std::string text;
};

// Writes base/<folder>/<name> for each file (parents created); returns the paths.
std::vector<std::string> WriteBotFiles(const std::string &baseDir, const std::string &folder,
                                       const std::vector<BotFile> &files);

// Texts the precompiler reads: defines with parameters, conditionals,
// evaluated expressions, an include, adjacent strings.
std::vector<BotFile> PrecompilerSamples();
// One braced record per file over the fields int "i", float "f", string "s"
// and a float array of three "v".
std::vector<BotFile> StructureSamples();

// Bot AI data under "botfiles": the default character "bots/default_c.c"
// and "bots/sam_c.c" (characteristic 1 a float equal to the skill at 1, 4
// and 5; 2 an int; 3 a string; 9 only in the default), the weight files
// "weights/switch.wt" (weight "A": a switch on index 3, case 0 -> 10,
// case 10 -> 20, default 5; "OUTSIDE" on index 300; "SAME" with one threshold
// twice; "BAL" a balance leaf 5 in [0, 10]) and "weights/weapons.wt"
// (weapon "A" as "A" above, "B" 12), and "weapons.c" (weapon 1 "A", weapon 2
// "B" with its projectile "bolt" defined after it), "items.c" (classname,
// name, model index, respawn time, all with the box -15..15: "weapon_a"
// "Blaster" 3 5 s, "item_health" "Health" 5, "item_armor" "Armor" 6 25 s,
// "item_botroam" "Roam" with model index 0, "weapon_a" again as "Shadow" 4,
// "item_quad" "Quad" 7 60 s) and "weights/items.wt" ("weapon_a" 40,
// "item_health" 100 below 50 at index 1 else 10, "item_armor" 30,
// "item_botroam" 2; "item_quad" has none).
std::vector<BotFile> BotAiSamples();

}  // namespace corvane_test

namespace corvane_test {

// Chat data under "botfiles": "syn.c" (context 1: hello/hi, context 2:
// "good day"/"gday"), "rnd.c" (random "greet" with one line "hey ", variable
// 1 and "!"; "self" refers to itself), "match.c" (context 1: "hello", 0, "!"
// is type 1 subtype 2; context 2: variable 0 alone is type 3 subtype 4),
// "rchat.c" (two "hello" replies of priority 5 answering "first" and
// "second", a "hello" reply of priority 1 answering "low", a "!" key and an
// "&" key), "chat.c" (initial chats "Sam" and "sam", types "greet" and
// "hi"), "deep32.c" and "deep33.c" (synonyms inside 32 and 33 nested
// contexts), "syn1.c" (a one-entry synonym list) and "rchatlong.c" (a
// bot-name key over 255 characters).
std::vector<BotFile> ChatSamples();

}  // namespace corvane_test
