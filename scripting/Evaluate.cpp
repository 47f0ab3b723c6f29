// Conditions of if blocks: two typed texts compared under an operator.
#include "scripting/Interface.h"

#include "scripting/BlockStream.h"
#include "scripting/skarn_core.h"

#include <cstdio>

namespace {

// Shared by the int and float comparisons. The result is 1 or 0, and an operator outside the four
// is reported and gives 0.
template <class T> int Compare(const T &a, const T &b, int op) {
    switch (op) {
    case MEMBER_GREATER: return a > b;
    case MEMBER_LESS: return a < b;
    case MEMBER_EQUAL: return a == b;
    case MEMBER_NOT_EQUAL: return a != b;
    }
    SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate unknown operator used!\n");
    return 0;
}

// Reading stops at the first character that cannot belong to an integer, so "2.9" gives 2. A text
// that starts with no number leaves v at 0.
int ReadInt(const char *text) {
    int v = 0;
    sscanf(text, "%d", &v);
    return v;
}

}  // namespace

// A char member compares like a string (the type numbering says so), so 3 is
// a text type here beside 4 and 7.
int LX_Evaluate(int type1, const char *text1, int type2, const char *text2, int op) {
    // A null text counts as empty from here on, so the numeric cases below read it as 0.
    if (!text1) text1 = "";
    if (!text2) text2 = "";
    // An int against a float is compared as two ints, which drops the fraction: int "2" and float
    // "2.9" are equal, and "2.9" is not greater than "2". Two floats keep their fractions.
    bool numbers = (type1 == MEMBER_INT && type2 == MEMBER_FLOAT) || (type1 == MEMBER_FLOAT && type2 == MEMBER_INT);
    if (numbers) return Compare(ReadInt(text1), ReadInt(text2), op);
    // Any other mix gives 0 whatever the operator, even NOT_EQUAL. A string against an identifier
    // (4 and 7) also ends here.
    if (type1 != type2) {
        SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate comparing two disimilar types!\n");
        return 0;
    }
    switch (type1) {
    case MEMBER_CHAR:
    case MEMBER_STRING:
    case MEMBER_IDENTIFIER:
        switch (op) {
        case MEMBER_EQUAL: return K_stricmp(text1, text2) == 0;
        // Passes on the comparison result itself, so differing texts give a nonzero value that
        // need not be 1. Case is ignored.
        case MEMBER_NOT_EQUAL: return K_stricmp(text1, text2);
        case MEMBER_GREATER:
            SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate string comparisons of type GREATER THAN cannot be performed!");
            return 0;
        case MEMBER_LESS:
            SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate string comparisons of type LESS THAN cannot be performed!");
            return 0;
        }
        SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate unknown operator used!\n");
        return 0;
    case MEMBER_INT: return Compare(ReadInt(text1), ReadInt(text2), op);
    case MEMBER_FLOAT: {
        float a = 0, b = 0;
        sscanf(text1, "%f", &a);
        sscanf(text2, "%f", &b);
        return Compare(a, b, op);
    }
    case MEMBER_VECTOR: {
        // Components the text does not supply stay 0, so "1 2" equals "1 2 0". The match is exact,
        // with no tolerance.
        vec3_t a = {0, 0, 0}, b = {0, 0, 0};
        sscanf(text1, "%f %f %f", &a[0], &a[1], &a[2]);
        sscanf(text2, "%f %f %f", &b[0], &b[1], &b[2]);
        bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
        switch (op) {
        case MEMBER_EQUAL: return same;
        case MEMBER_NOT_EQUAL: return !same;
        case MEMBER_GREATER:
            SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate vector comparisons of type GREATER THAN cannot be performed!");
            return 0;
        case MEMBER_LESS:
            SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate vector comparisons of type LESS THAN cannot be performed!");
            return 0;
        }
        SKARN_DebugPrintf(PRINT_LEVEL_ERROR, "LX_Evaluate unknown operator used!\n");
        return 0;
    }
    }
    SKARN_DebugPrintf(PRINT_LEVEL_WARNING, "LX_Evaluate unknown type used!\n");
    return 0;
}
