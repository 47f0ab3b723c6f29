// Generated directory trees for tests: a fresh temporary root that is
// removed with everything in it when the object goes.
#pragma once

#include <string>

namespace corvane_test {

class DirTree {
public:
    DirTree();  // creates a new empty directory under the system temp dir
    ~DirTree();
    DirTree(const DirTree &) = delete;
    DirTree &operator=(const DirTree &) = delete;

    const std::string &root() const { return root_; }
    // root + "/" + relative
    std::string Path(const std::string &relative) const;
    // Writes a file (creating its parent directories); returns its path.
    std::string Write(const std::string &relative, const std::string &contents) const;
    // Creates a directory and its parents; returns its path.
    std::string Mkdir(const std::string &relative) const;
    // The whole file, or "<missing>" when it cannot be read.
    std::string Read(const std::string &relative) const;
    bool Exists(const std::string &relative) const;

private:
    std::string root_;
};

}  // namespace corvane_test
