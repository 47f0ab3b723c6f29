// corvane-bspgen DESCRIPTION OUTPUT: writes the map a text description gives
// (format in tests/support/bsp_writer.h) as a BSP file.
#include "tests/support/bsp_writer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DESCRIPTION OUTPUT.bsp\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        bspw::WriteFile(argv[2], bspw::WriteBsp(bspw::ParseMapDescription(text.str())));
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
