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

}  // namespace corvane_test
