/*
 * Writes small bot text files below a directory and supplies the sets of sample texts that go into
 * them. The sample functions touch no disk: they return name and text pairs, and WriteBotFiles
 * puts such pairs under a base directory and an optional folder, creating the directories in the
 * names first. Texts within a set can refer to one another by name, so a rename has to be carried
 * through the whole set.
 */
#include "tests/support/botfiles_writer.h"

#include <cstdio>
#include <sys/stat.h>

namespace corvane_test {

namespace {

// Makes each directory above the file: for "a/b/c.txt" it tries "a", then "a/b". Starting at index
// 1 skips the empty prefix of an absolute path. Failures are ignored, as the directory may exist
// already; a real one shows up later when the file cannot be opened.
void MakeParents(const std::string &path) {
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

}  // namespace

std::vector<std::string> WriteBotFiles(const std::string &baseDir, const std::string &folder,
                                       const std::vector<BotFile> &files) {
    std::vector<std::string> paths;
    for (const BotFile &f : files) {
        const std::string path = baseDir + "/" + (folder.empty() ? "" : folder + "/") + f.name;
        MakeParents(path);
        FILE *fp = fopen(path.c_str(), "wb");
        // A file that cannot be opened is left out of the result, so the returned paths may be
        // fewer than the files and need not line up with them by position.
        if (!fp) continue;
        fwrite(f.text.data(), 1, f.text.size(), fp);
        fclose(fp);
        paths.push_back(path);
    }
    return paths;
}

// menu.txt needs the macros of defs.h: HALF(SPEED) comes to 160, and SPEED > 300 selects "fast".
// broken.txt divides by zero inside an open #if.
std::vector<BotFile> PrecompilerSamples() {
    return {
        {"defs.h", "// shared numbers\n#define SPEED 320\n#define HALF(x) ((x) / 2)\n"},
        {"menu.txt",
         "#include \"defs.h\"\n"
         "start \"abc\" 3000000000 -5 0x1F 1.25 'q' name\n"
         "#ifdef SPEED\nspeed $evalint(HALF(SPEED))\n#else\nnone\n#endif\n"
         "#if defined(SPEED) && SPEED > 300\nfast\n#elif 1\nslow\n#endif\n"
         "#define JOIN(a, b) a ## b\nJOIN(run, 2) \"left\" \"right\"\n"
         "#define STR(a) #a\nSTR(1 + 2)\n#evalfloat 1/3\n#eval 1-5\n"},
        {"broken.txt", "first\n#if 1\n#eval 1/0\n#endif\n"},
    };
}

// SIZE * 2 makes i 6 in the first record; the second gives v one element instead of three.
std::vector<BotFile> StructureSamples() {
    return {
        {"record.c", "#define SIZE 3\n{\n\ti $evalint(SIZE * 2)\n\tf 1.5\n\ts \"a name\"\n\tv { 1, -2, 0.25 }\n}\n"},
        {"record_short.c", "{ v { 1 } i - 7 }\n"},
    };
}

// The texts are tied together by name: weights/weapons.wt uses the weapon names of weapons.c, and
// weights/items.wt the classnames of items.c, where item_quad has no weight and weapon_a is listed
// twice.
std::vector<BotFile> BotAiSamples() {
    return {
        {"bots/default_c.c",
         "skill 1 { 1 1.0 2 1 9 99 }\nskill 4 { 1 4.0 2 4 9 99 }\nskill 5 { 1 5.0 2 5 9 99 }\n"},
        {"bots/sam_c.c",
         "// sam\n#define NAME \"lower\"\n"
         "skill 1 { 1 1.0 2 11 3 \"low\" }\nskill 4 { 1 4.0 2 44 3 \"mid\" }\nskill 5 { 1 5.0 2 55 3 \"top\" }\n"},
        {"weights/switch.wt",
         "#define INV_THREE 3\n"
         "weight \"A\" { switch(INV_THREE) { case 0: return 10; case 10: return 20; default: return 5; } }\n"
         "weight \"OUTSIDE\" switch(300) { case 1: return 10; default: return 3; }\n"
         "weight \"SAME\" switch(3) { case 2: return 1; case 2: return 2; default: return 3; }\n"
         "weight \"BAL\" return balance(5, 0, 10);\n"},
        {"weights/weapons.wt",
         "weight \"A\" switch(3) { case 0: return 10; case 10: return 20; default: return 5; }\n"
         "weight \"B\" return 12;\n"},
        {"weapons.c",
         "weaponinfo { number 1 name \"A\" projectile \"ball\" speed 700 }\n"
         "projectileinfo { name \"ball\" damage 20 }\n"
         "weaponinfo { number 2 name \"B\" projectile \"bolt\" recoil { 1, 2, 3 } }\n"
         "projectileinfo { name \"bolt\" damage 40 radius 1.5 }\n"},
        {"items.c",
         "#define BOX mins { -15, -15, -15 } maxs { 15, 15, 15 }\n"
         "iteminfo \"weapon_a\" { name \"Blaster\" model \"models/a.md3\" modelindex 3 type 1 index 2 respawntime 5 "
         "BOX }\n"
         "iteminfo \"item_health\" { name \"Health\" modelindex 5 BOX }\n"
         "iteminfo \"item_armor\" { name \"Armor\" modelindex 6 respawntime 25 BOX }\n"
         "iteminfo \"item_botroam\" { name \"Roam\" BOX }\n"
         "iteminfo \"weapon_a\" { name \"Shadow\" modelindex 4 BOX }\n"
         "iteminfo \"item_quad\" { name \"Quad\" modelindex 7 respawntime 60 BOX }\n"},
        {"weights/items.wt",
         "weight \"weapon_a\" return 40;\n"
         "weight \"item_health\" switch(1) { case 50: return 100; default: return 10; }\n"
         "weight \"item_armor\" return 30;\n"
         "weight \"item_botroam\" return 2;\n"},
    };
}

}  // namespace corvane_test

namespace corvane_test {

static std::string NestedContexts(int depth) {
    std::string text;
    // The remainder keeps the shift between 0 and 30, so the number stays a positive int; at i =
    // 31 it starts again at 1.
    for (int i = 0; i < depth; i++) text += std::to_string(1 << (i % 31)) + " {\n";
    text += "[(\"deep\", 1), (\"down\", 1)]\n";
    for (int i = 0; i < depth; i++) text += "}\n";
    return text;
}

std::vector<BotFile> ChatSamples() {
    std::string longnames = "[<";
    // The 30 quoted names with their separators come to 378 characters between the angle brackets.
    for (int i = 0; i < 30; i++) longnames += std::string(i ? ", " : "") + "\"botname" + std::to_string(i) + "\"";
    longnames += ">] = 1 { \"long\"; }\n";
    return {
        {"syn.c", "1 { [(\"hello\", 1), (\"hi\", 1)] }\n2 { [(\"good day\", 1), (\"gday\", 0)] }\n"},
        {"rnd.c", "greet = { \"hey \", 1, \"!\"; }\nself = { \"x\", self; }\n"},
        {"match.c", "1 { \"hello\", 0, \"!\" = (1, 2); }\n2 { 0 = (3, 4); }\n"},
        {"rchat.c",
         "[\"hello\"] = 5 { \"first\"; }\n[\"hello\"] = 5 { \"second\"; }\n[\"hello\", \"there\"] = 1 { \"low\"; }\n"
         "[\"bye\", !\"never\"] = 3 { \"bye~~ \", 0, \"~\"; }\n[\"hey\", &name] = 2 { \"named\"; }\n"},
        {"chat.c",
         "chat \"Sam\" { type \"greet\" { \"hello \", 0, \"~\"; \"hi \", 0; } }\n"
         "chat \"other\" { type \"greet\" { \"no\"; } }\n"
         "chat \"sam\" { type \"hi\" { greet; } }\n"},
        {"deep32.c", NestedContexts(32)},
        {"deep33.c", NestedContexts(33)},
        {"syn1.c", "1 { [(\"lonely\", 1)] }\n"},
        {"rchatlong.c", longnames},
    };
}

}  // namespace corvane_test
