#include "common/k_shared.h"

#include <gtest/gtest.h>

#include <cstring>

// K_strcat appends only when the whole source fits, leaving dest unchanged otherwise.
TEST(KStrcat, AppendsOnlyWhenWholeSourceFits) {
    struct Case {
        const char *dest, *src;
        int size;
        const char *want;
    } cases[] = {
        {"ab", "cd", 5, "abcd"},
        {"ab", "cde", 5, "ab"},
        {"", "", 1, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        strcpy(buf, c.dest);
        K_strcat(buf, c.size, c.src);
        EXPECT_STREQ(buf, c.want) << c.dest << "+" << c.src << " in " << c.size;
    }
}
