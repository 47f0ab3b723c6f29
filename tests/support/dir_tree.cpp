/*
 * Makes a temporary root directory in the constructor and deletes it with its contents in the
 * destructor. The methods between them resolve names below root_ through Path and work on the disk
 * directly, keeping no other state.
 */
#include "tests/support/dir_tree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane_test {

DirTree::DirTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-tree-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so it needs a writable buffer.
    char *made = mkdtemp(tmpl.data());
    root_ = made ? made : "";
}

DirTree::~DirTree() {
    std::error_code ec;
    // An empty root_ means mkdtemp failed and there is nothing to remove. The error_code overload
    // reports a failed removal in ec instead of throwing from a destructor.
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::string DirTree::Path(const std::string &relative) const { return root_ + "/" + relative; }

std::string DirTree::Write(const std::string &relative, const std::string &contents) const {
    std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::string DirTree::Mkdir(const std::string &relative) const {
    std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
}

std::string DirTree::Read(const std::string &relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool DirTree::Exists(const std::string &relative) const { return std::filesystem::exists(Path(relative)); }

}  // namespace corvane_test
