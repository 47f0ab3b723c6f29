// Precompiler directives ("#" and "$"), conditional compilation, file
// inclusion and the expression evaluator behind #if, #elif, #eval,
// #evalfloat, $evalint and $evalfloat.
#include "botlib/precomp/pc_local.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

// Files included into one source, at most: a text that includes itself under
// ever new names would otherwise multiply without end.
#define MAX_INCLUDES 256

// ---------------------------------------------------------------- conditionals

void PC_PushIndent(source_s *source, int type, int skip) {
    // Each open conditional is one entry on a stack headed by source->indents, with the innermost
    // on top for PC_PopIndent to take off.
    indent_s *indent = (indent_s *)GetMemory(sizeof(indent_s));
    if (!indent) Com_Error(ERROR_FATAL, "out of token space");
    indent->kind = type;
    // Reduced to 0 or 1 because it is added to skipDepth, which counts the skipped conditionals
    // around the current position: two nested skipped blocks give 2.
    indent->skip = skip != 0;
    // Remembers the script the conditional was opened in, so an #endif in an included file can't
    // close a conditional of its includer.
    indent->script = source->scripts;
    indent->next = source->indents;
    source->indents = indent;
    source->skipDepth += indent->skip;
}

void PC_PopIndent(source_s *source, int *type, int *skip) {
    *type = 0;
    *skip = 0;
    indent_s *indent = source->indents;
    // Type and skip stay 0 when no conditional is open or the innermost one belongs to another
    // script; callers read type 0 as a misplaced directive.
    if (!indent || indent->script != source->scripts) return;
    *type = indent->kind;
    *skip = indent->skip;
    source->indents = indent->next;
    // Takes back what PC_PushIndent added. It reads the entry, so it has to come before the entry
    // is freed.
    source->skipDepth -= indent->skip;
    FreeMemory(indent);
}

static void PC_FreeTokens(token_s *t) {
    while (t) {
        // The link is read first, as the token can't be read once it has been freed.
        token_s *next = t->next;
        PC_FreeToken(t);
        t = next;
    }
}

// ---------------------------------------------------------------- evaluator

#define MAX_VALUES 64
// Sizes the operator array of expression_s. Parentheses and the minus sign of a number take no
// place in it. As 64 binary operators would already need 65 values, this list can fill up first
// only with the help of ! and ~.
#define MAX_OPERATORS 64

// The integer and float forms are carried side by side, and the caller's mode tells which one
// counts: 1 / 2 leaves 0 in one and 0.5 in the other.
struct value_s {
    int32_t intValue;
    double floatValue;
    int parentheses;
};

// The parentheses field is the depth the operator was read at; next to a shallower operator the
// deeper one is applied first, whatever their priorities.
struct operator_s {
    int op;
    int priority;
    int parentheses;
};

// A higher number binds tighter, in the order of C: * before +, + before shifts, && before ||. As
// ? and : share 5, the left one goes first, so a ? is applied before the colon that follows it.
static int PC_OperatorPriority(int op) {
    switch (op) {
    case P_MUL: case P_DIV: case P_MOD: return 15;
    case P_ADD: case P_SUB: return 14;
    case P_LOGIC_AND: return 7;
    case P_LOGIC_OR: return 6;
    case P_LOGIC_GEQ: case P_LOGIC_LEQ: case P_LOGIC_GREATER: case P_LOGIC_LESS: return 12;
    case P_LOGIC_EQ: case P_LOGIC_UNEQ: return 11;
    case P_LOGIC_NOT: case P_BIN_NOT: return 16;
    case P_BIN_AND: return 10;
    case P_BIN_OR: return 8;
    case P_BIN_XOR: return 9;
    case P_RSHIFT: case P_LSHIFT: return 13;
    case P_QUESTIONMARK: case P_COLON: return 5;
    default: return 0;
    }
}

// Operators that need a finished value on their left, which PC_ReadOperator checks; ? and : are
// among them. The ! and ~ operators are left out because they stand before their value.
static bool IsBinaryOperator(int op) {
    switch (op) {
    case P_MUL: case P_DIV: case P_MOD: case P_ADD: case P_SUB: case P_LOGIC_AND: case P_LOGIC_OR:
    case P_LOGIC_GEQ: case P_LOGIC_LEQ: case P_LOGIC_EQ: case P_LOGIC_UNEQ: case P_LOGIC_GREATER:
    case P_LOGIC_LESS: case P_RSHIFT: case P_LSHIFT: case P_BIN_AND: case P_BIN_OR: case P_BIN_XOR:
    case P_COLON: case P_QUESTIONMARK:
        return true;
    default:
        return false;
    }
}

// Integer arithmetic is done on the 32-bit pattern: it wraps, and the
// smallest integer divided by -1 gives itself (remainder 0) instead of a trap.
static int32_t Wrap(uint32_t v) { return (int32_t)v; }

// Applies op to v1 and v2 and leaves the result in v1; v2 is null when v1 is the last value.
// Returns 0 once an error has been reported. The last three arguments belong to the caller and
// carry the condition of a ? over to the later call that handles its colon.
static int ApplyOperator(source_s *source, int op, value_s *v1, const value_s *v2, int integer, bool *gotquestmark,
                         int32_t *questInt, double *questFloat) {
    // Unsigned copies, because unsigned overflow wraps while signed overflow is undefined:
    // 2147483647 + 1 gives -2147483648.
    const uint32_t a = (uint32_t)v1->intValue;
    const uint32_t b = v2 ? (uint32_t)v2->intValue : 0;
    const double fa = v1->floatValue, fb = v2 ? v2->floatValue : 0;
    switch (op) {
    // The operators with one operand return before the test for v2, since their value may be the
    // last in the list.
    case P_LOGIC_NOT:
        v1->intValue = !v1->intValue;
        v1->floatValue = fa == 0.0 ? 1.0 : 0.0;
        return 1;
    case P_BIN_NOT: v1->intValue = Wrap(~a); return 1;
    default: break;
    }
    if (!v2) {
        SourceError(source, "mising values in #if/#elif");
        return 0;
    }
    switch (op) {
    case P_MUL: v1->intValue = Wrap(a * b); v1->floatValue = fa * fb; break;
    case P_DIV:
    case P_MOD:
        // Tests the divisor in the form that the mode uses. The other form may be 0 without an
        // error, so each division below checks its own divisor and leaves v1 unchanged if it is 0.
        if (integer ? v2->intValue == 0 : fb == 0.0) {
            SourceError(source, "divide by zero in #if/#elif");
            return 0;
        }
        if (op == P_DIV) {
            if (v2->intValue == -1) v1->intValue = Wrap(0u - a);
            else if (v2->intValue != 0) v1->intValue = v1->intValue / v2->intValue;
            if (fb != 0.0) v1->floatValue = fa / fb;
        } else if (v2->intValue == -1) {
            v1->intValue = 0;
        } else if (v2->intValue != 0) {
            v1->intValue = v1->intValue % v2->intValue;
        }
        break;
    case P_ADD: v1->intValue = Wrap(a + b); v1->floatValue = fa + fb; break;
    case P_SUB: v1->intValue = Wrap(a - b); v1->floatValue = fa - fb; break;
    case P_LOGIC_AND: v1->intValue = v1->intValue && v2->intValue; v1->floatValue = fa != 0.0 && fb != 0.0; break;
    case P_LOGIC_OR: v1->intValue = v1->intValue || v2->intValue; v1->floatValue = fa != 0.0 || fb != 0.0; break;
    case P_LOGIC_GEQ: v1->intValue = v1->intValue >= v2->intValue; v1->floatValue = fa >= fb; break;
    case P_LOGIC_LEQ: v1->intValue = v1->intValue <= v2->intValue; v1->floatValue = fa <= fb; break;
    case P_LOGIC_EQ: v1->intValue = v1->intValue == v2->intValue; v1->floatValue = fa == fb; break;
    case P_LOGIC_UNEQ: v1->intValue = v1->intValue != v2->intValue; v1->floatValue = fa != fb; break;
    case P_LOGIC_GREATER: v1->intValue = v1->intValue > v2->intValue; v1->floatValue = fa > fb; break;
    case P_LOGIC_LESS: v1->intValue = v1->intValue < v2->intValue; v1->floatValue = fa < fb; break;
    // Masking keeps the count in 0 to 31, as shifting a 32-bit value by 32 or more is undefined: a
    // count of 33 shifts by 1.
    case P_RSHIFT: v1->intValue = v1->intValue >> (b & 31); break;
    case P_LSHIFT: v1->intValue = Wrap(a << (b & 31)); break;
    case P_BIN_AND: v1->intValue = Wrap(a & b); break;
    case P_BIN_OR: v1->intValue = Wrap(a | b); break;
    case P_BIN_XOR: v1->intValue = Wrap(a ^ b); break;
    case P_QUESTIONMARK:
        // There is room for one held condition, so a second ? before the colon is refused.
        if (*gotquestmark) {
            SourceError(source, "? after ? in #if/#elif");
            return 0;
        }
        *questInt = v1->intValue;
        *questFloat = fa;
        *gotquestmark = true;
        break;
    case P_COLON:
        if (!*gotquestmark) {
            SourceError(source, ": without ? in #if/#elif");
            return 0;
        }
        // Here v1 is the branch before the colon and v2 the one after it. In 0 ? 5 : 7 the ? has
        // stored the 0 and the 0 has left the list, so 5 is now replaced by 7.
        if (integer) {
            if (!*questInt) v1->intValue = v2->intValue;
        } else if (*questFloat == 0.0) {
            v1->floatValue = fb;
        }
        *gotquestmark = false;
        break;
    default: break;
    }
    return 1;
}

// The value and operator lists of one expression, built left to right.
struct expression_s {
    source_s *source;
    int integer;  // integer mode, else float mode
    value_s values[MAX_VALUES];
    operator_s ops[MAX_OPERATORS];
    // The parentheses count is the depth open at the moment, stamped on each value and operator as
    // it is added.
    int numvalues, numops, parentheses;
    // lastwasvalue is true when a binary operator may follow and false while a value is still due;
    // negativevalue marks a minus sign waiting for its number.
    bool lastwasvalue, negativevalue;
};

static bool PC_AddValue(expression_s &e, int32_t i, double f) {
    if (e.numvalues >= MAX_VALUES) {
        SourceError(e.source, "out of value space");
        return false;
    }
    e.values[e.numvalues++] = {i, f, e.parentheses};
    return true;
}

// "defined name" or "defined ( name )"; t is left on its last token.
static bool PC_ReadDefined(expression_s &e, token_s *&t) {
    // A name can't directly follow a value, and a minus sign is accepted before a number but not
    // before defined.
    if (e.lastwasvalue || e.negativevalue) {
        SourceError(e.source, "syntax error in #if/#elif");
        return false;
    }
    // PC_CollectEvalToken has already expanded other names, so a name that stands here by itself
    // has to be the word defined.
    if (strcmp(t->text, "defined") != 0) {
        SourceError(e.source, "undefined name %s in #if/#elif", t->text);
        return false;
    }
    // From here on t can run off the end of the list, hence the null tests before its text is
    // used.
    t = t->next;
    bool brace = false;
    if (t && !strcmp(t->text, "(")) {
        brace = true;
        t = t->next;
    }
    if (!t || t->type != TOKENTYPE_NAME) {
        SourceError(e.source, "defined without name in #if/#elif");
        return false;
    }
    // The same 1 or 0 goes into both forms, so the answer holds in integer and in float mode.
    const int known = PC_FindHashedDefine(e.source->defineHash, t->text) != nullptr;
    if (!PC_AddValue(e, known, known)) return false;
    if (brace) {
        t = t->next;
        if (!t || strcmp(t->text, ")") != 0) {
            SourceError(e.source, "defined without ) in #if/#elif");
            return false;
        }
    }
    e.lastwasvalue = true;
    return true;
}

static bool PC_ReadNumber(expression_s &e, const token_s *t) {
    if (e.lastwasvalue) {
        SourceError(e.source, "syntax error in #if/#elif");
        return false;
    }
    // A waiting minus sign becomes part of the value, so it binds tighter than the operators: -2 *
    // 3 multiplies -2 by 3. The integer is negated as an unsigned pattern, which wraps instead of
    // overflowing.
    const bool ok = e.negativevalue ? PC_AddValue(e, Wrap(0u - t->intValue), -(double)t->floatValue)
                                    : PC_AddValue(e, Wrap(t->intValue), (double)t->floatValue);
    if (!ok) return false;
    e.negativevalue = false;
    e.lastwasvalue = true;
    return true;
}

static bool PC_ReadOperator(expression_s &e, const token_s *t) {
    source_s *source = e.source;
    if (e.negativevalue) {
        SourceError(source, "misplaced minus sign in #if/#elif");
        return false;
    }
    // Parentheses aren't stored; they change the depth stamped on what follows. In 2 * (3 + 4) the
    // * gets 0 and the + gets 1, so the + is applied first. lastwasvalue is left alone, so an
    // operator may follow the closing one in (1) + 2.
    if (t->subtype == P_PARENTHESESOPEN) {
        e.parentheses++;
        return true;
    }
    if (t->subtype == P_PARENTHESESCLOSE) {
        if (--e.parentheses < 0) {
            SourceError(source, "too many ) in #if/#elsif");
            return false;
        }
        return true;
    }
    // These operators change the integer form and leave the float form as it was, so in float mode
    // they are refused.
    if (!e.integer) {
        switch (t->subtype) {
        case P_BIN_NOT: case P_MOD: case P_RSHIFT: case P_LSHIFT: case P_BIN_AND: case P_BIN_OR:
        case P_BIN_XOR:
            SourceError(source, "illigal operator %s on floating point operands", t->text);
            return false;
        default: break;
        }
    }
    const int op = t->subtype;
    if (op == P_LOGIC_NOT || op == P_BIN_NOT) {
        if (e.lastwasvalue) {
            SourceError(source, "! or ~ after value in #if/#elif");
            return false;
        }
    } else if (op == P_INC || op == P_DEC) {
        SourceError(source, "++ or -- used in #if/#elif");
        return false;
    } else if (op == P_SUB && !e.lastwasvalue) {
        // A minus with no value before it is a sign and is held for the next number: in 3 - -2 the
        // first is the operator and the second the sign, which gives 5.
        e.negativevalue = true;
        return true;
    } else if (IsBinaryOperator(op)) {
        if (!e.lastwasvalue) {
            SourceError(source, "operator %s after operator in #if/#elif", t->text);
            return false;
        }
    } else {
        SourceError(source, "invalid operator %s in #if/#elif", t->text);
        return false;
    }
    if (e.numops >= MAX_OPERATORS) {
        SourceError(source, "out of operator space");
        return false;
    }
    // A waiting unary operator also sets lastwasvalue to false, so a value has to come after it
    // just as after a binary one.
    e.ops[e.numops++] = {op, PC_OperatorPriority(op), e.parentheses};
    e.lastwasvalue = false;
    return true;
}

// The tokens into the value and operator lists, then the checks of the end.
static bool PC_BuildExpression(expression_s &e, token_s *tokens) {
    // PC_ReadDefined moves t to the last token it used, so the step of this loop goes on right
    // after the name or its closing parenthesis.
    for (token_s *t = tokens; t; t = t->next) {
        bool ok;
        switch (t->type) {
        case TOKENTYPE_NAME: ok = PC_ReadDefined(e, t); break;
        case TOKENTYPE_NUMBER: ok = PC_ReadNumber(e, t); break;
        case TOKENTYPE_PUNCTUATION: ok = PC_ReadOperator(e, t); break;
        default:
            SourceError(e.source, "unknown %s in #if/#elif", t->text);
            ok = false;
            break;
        }
        if (!ok) return false;
    }
    // Catches an empty list too, as lastwasvalue starts out false.
    if (!e.lastwasvalue) {
        SourceError(e.source, "trailing operator in #if/#elif");
        return false;
    }
    if (e.parentheses) {
        SourceError(e.source, "too many ( in #if/#elif");
        return false;
    }
    return true;
}

// Applies the operators, innermost and highest first, until one value is left.
static bool PC_ReduceExpression(expression_s &e) {
    // Kept outside the loop because a ? and its colon are applied in separate passes.
    bool gotquestmark = false;
    int32_t questInt = 0;
    double questFloat = 0;
    while (e.numops > 0) {
        int oi = 0, vi = 0;
        for (; oi < e.numops - 1; oi++) {
            // Moves right while the next operator has to go first, being deeper in parentheses or
            // equally deep with a higher priority. Equal priorities stop at the left one, so 10 -
            // 4 - 3 is 3. In 2 + 3 * 4 the walk goes on to the *, which leaves 2 + 12.
            const operator_s &o = e.ops[oi], &n = e.ops[oi + 1];
            if (o.parentheses > n.parentheses) break;
            if (o.parentheses == n.parentheses && o.priority >= n.priority) break;
            // vi tracks the left operand of operator oi. A binary operator that is passed over has
            // one value on its left, while ! and ~ have none: in 1 + !0, passing the + moves vi on
            // to the 0.
            if (o.op != P_LOGIC_NOT && o.op != P_BIN_NOT) vi++;
        }
        if (vi >= e.numvalues) {
            SourceError(e.source, "mising values in #if/#elif");
            return false;
        }
        const int op = e.ops[oi].op;
        value_s *v1 = &e.values[vi];
        // Null is fine for ! and ~ on the last value; for the other operators ApplyOperator
        // reports it.
        const value_s *v2 = vi + 1 < e.numvalues ? &e.values[vi + 1] : nullptr;
        if (!ApplyOperator(e.source, op, v1, v2, e.integer, &gotquestmark, &questInt, &questFloat)) return false;
        if (op != P_LOGIC_NOT && op != P_BIN_NOT) {
            // The result is in v1, so the right operand is dropped. For ? it is the condition that
            // goes, and both branches stay in the list for the colon.
            const int drop = op == P_QUESTIONMARK ? vi : vi + 1;
            memmove(&e.values[drop], &e.values[drop + 1], (size_t)(e.numvalues - drop - 1) * sizeof(value_s));
            e.numvalues--;
        }
        // The applied operator is removed as well, so each pass shortens the list by one and the
        // loop comes to an end.
        memmove(&e.ops[oi], &e.ops[oi + 1], (size_t)(e.numops - oi - 1) * sizeof(operator_s));
        e.numops--;
    }
    return true;
}

// Builds the lists from the tokens, reduces them and hands out the first value. Either result
// pointer may be null. On an error it returns 0 with the results left at 0. The tokens are read
// but not freed here; that is up to the caller.
int PC_EvaluateTokens(source_s *source, token_s *tokens, int32_t *intValue, double *floatValue, int integer) {
    if (intValue) *intValue = 0;
    if (floatValue) *floatValue = 0;
    expression_s e;
    e.source = source;
    e.integer = integer;
    e.numvalues = e.numops = e.parentheses = 0;
    e.lastwasvalue = e.negativevalue = false;
    if (!PC_BuildExpression(e, tokens) || !PC_ReduceExpression(e) || e.numvalues < 1) return 0;
    if (intValue) *intValue = e.values[0].intValue;
    if (floatValue) *floatValue = e.values[0].floatValue;
    return 1;
}

// The tokens of an expression being collected, in reading order.
struct evalTokens_s {
    token_s *first = nullptr, *last = nullptr;
    bool defined = false;  // the previous token was "defined": this name is kept
};

// Takes one token into the expression: "defined" and the name after it are
// kept, any other name must be a define and is expanded in the source (its
// tokens are read next), numbers and punctuation are kept. 0 after an error
// has been reported; the collected tokens are then freed.
static int PC_CollectEvalToken(source_s *source, evalTokens_s &list, const token_s &token) {
    // Appends a copy, because the callers reuse one token variable for their reads.
    auto keep = [&list](const token_s &t) {
        token_s *c = PC_CopyToken(&t);
        if (list.last) list.last->next = c;
        else list.first = c;
        list.last = c;
    };
    if (token.type == TOKENTYPE_NAME) {
        // In defined ( name ) the parenthesis goes through the punctuation branch below without
        // clearing the flag, so the name after it is still kept. Expanding it would replace the
        // very name being tested.
        if (list.defined) {
            list.defined = false;
            keep(token);
        } else if (!strcmp(token.text, "defined")) {
            list.defined = true;
            keep(token);
        } else {
            int failed;
            // A return of 0 means there is no such define; failed is then set here, so both kinds
            // of failure share the clean-up below.
            if (!PC_ExpandNameForEvaluation(source, &token, &failed)) {
                SourceError(source, "can't evaluate %s, not defined", token.text);
                failed = 1;
            }
            if (failed) {
                PC_FreeTokens(list.first);
                return 0;
            }
        }
        return 1;
    }
    if (token.type == TOKENTYPE_NUMBER || token.type == TOKENTYPE_PUNCTUATION) {
        keep(token);
        return 1;
    }
    SourceError(source, "can't evaluate %s", token.text);
    PC_FreeTokens(list.first);
    return 0;
}

// Evaluates the collected expression and frees it.
static int PC_EvaluateCollected(source_s *source, evalTokens_s &list, int32_t *intValue, double *floatValue,
                                int integer) {
    // Evaluation doesn't take over the tokens, so they are freed here whether it worked or not.
    const int ok = PC_EvaluateTokens(source, list.first, intValue, floatValue, integer);
    PC_FreeTokens(list.first);
    return ok;
}

// Collects the rest of the logical line (#if, #elif, #eval, #evalfloat).
static int PC_Evaluate(source_s *source, int32_t *intValue, double *floatValue, int integer) {
    if (intValue) *intValue = 0;
    if (floatValue) *floatValue = 0;
    token_s token;
    // A directive with nothing after it on its line is an error, not a value of 0.
    if (!PC_ReadLine(source, &token)) {
        SourceError(source, "no value after #if/#elif");
        return 0;
    }
    evalTokens_s list;
    do {
        // The failed call has already reported the error and freed the list, so nothing is left to
        // clean up.
        if (!PC_CollectEvalToken(source, list, token)) return 0;
    } while (PC_ReadLine(source, &token));
    return PC_EvaluateCollected(source, list, intValue, floatValue, integer);
}

// Collects a parenthesised expression ($evalint, $evalfloat), across lines.
static int PC_DollarEvaluate(source_s *source, int32_t *intValue, double *floatValue, int integer) {
    if (intValue) *intValue = 0;
    if (floatValue) *floatValue = 0;
    token_s token;
    if (!PC_ReadSourceToken(source, &token) || strcmp(token.text, "(") != 0) {
        SourceError(source, "no leading ( after $evalint/$evalfloat");
        return 0;
    }
    if (!PC_ReadSourceToken(source, &token)) {
        SourceError(source, "nothing to evaluate");
        return 0;
    }
    evalTokens_s list;
    // Starts at 1 for the opening parenthesis already read. For $evalint(2 * (3 + 1)) it goes to
    // 2, back to 1 and to 0 at the last one, which isn't collected, and the tokens in between give
    // 8.
    int indent = 1;
    do {
        if (token.type == TOKENTYPE_NUMBER || token.type == TOKENTYPE_PUNCTUATION) {
            if (!strcmp(token.text, "(")) indent++;
            else if (!strcmp(token.text, ")")) indent--;
            if (indent <= 0) break;  // the closing parenthesis ends the expression
        }
        if (!PC_CollectEvalToken(source, list, token)) return 0;
    } while (PC_ReadSourceToken(source, &token));
    return PC_EvaluateCollected(source, list, intValue, floatValue, integer);
}

// ---------------------------------------------------------------- evaluation results

// A token at the innermost script's current position.
static void PC_TokenHere(source_s *source, token_s *token) {
    memset(token, 0, sizeof(*token));
    // Line and position come from the current script, so a token made here looks as if it had been
    // read at this spot. With no script they stay zero.
    if (source->scripts) {
        token->line = source->scripts->line;
        token->spaceStart = token->spaceEnd = source->scripts->cursor;
    }
}

// Makes the separate minus token for a negative result, since PC_PushResult writes the number
// itself without a sign.
static void UnreadSignToken(source_s *source) {
    token_s token;
    PC_TokenHere(source, &token);
    K_strncpyz(token.text, "-", sizeof(token.text));
    token.type = TOKENTYPE_PUNCTUATION;
    token.subtype = P_SUB;
    PC_UnreadSourceToken(source, &token);
}

// Pushes the result as a number token (its absolute value) and, for a
// negative result, a "-" before it.
static void PC_PushResult(source_s *source, int32_t intValue, double floatValue, int integer) {
    token_s token;
    PC_TokenHere(source, &token);
    bool negative;
    if (integer) {
        // The absolute value from 64 bits, so the smallest integer prints whole.
        snprintf(token.text, sizeof(token.text), "%" PRId64, llabs((int64_t)intValue));
        token.subtype = TOKENTYPE_DECIMAL | TOKENTYPE_INTEGER | TOKENTYPE_LONG;
        negative = intValue < 0;
    } else {
        // Two decimals are kept: one third is written as 0.33, and -1.5 as 1.50 with its sign in a
        // token of its own.
        snprintf(token.text, sizeof(token.text), "%1.2f", fabs(floatValue));
        token.subtype = TOKENTYPE_DECIMAL | TOKENTYPE_FLOAT | TOKENTYPE_LONG;
        negative = floatValue < 0;
    }
    token.type = TOKENTYPE_NUMBER;
    // The numeric fields are worked out from the text just written, so in float mode the token
    // carries the rounded value and not the full result.
    NumberValue(token.text, token.subtype, &token.intValue, &token.floatValue);
    // The token given back last is read first, so the number goes in before the sign: for -8 the
    // reader meets the minus and then the 8.
    PC_UnreadSourceToken(source, &token);
    if (negative) UnreadSignToken(source);
}

// ---------------------------------------------------------------- directives

static int PC_Directive_if_def(source_s *source, int type) {
    token_s token;
    if (!PC_ReadLine(source, &token)) {
        SourceError(source, "#ifdef without name");
        return 0;
    }
    if (token.type != TOKENTYPE_NAME) {
        // The token is given back before the error, so it is still there for whatever reads next.
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "expected name after #ifdef, found %s", token.text);
        return 0;
    }
    const bool known = PC_FindHashedDefine(source->defineHash, token.text) != nullptr;
    // #ifdef skips when the name is unknown and #ifndef when it is known: for #ifndef with a known
    // name both sides of the outer comparison are false, which makes skip 1.
    PC_PushIndent(source, type, (type == INDENT_IFDEF) == !known);
    return 1;
}

static int PC_Directive_ifdef(source_s *source) { return PC_Directive_if_def(source, INDENT_IFDEF); }

static int PC_Directive_ifndef(source_s *source) { return PC_Directive_if_def(source, INDENT_IFNDEF); }

static int PC_Directive_if(source_s *source) {
    int32_t value;
    // If the expression can't be evaluated, no conditional is opened.
    if (!PC_Evaluate(source, &value, nullptr, 1)) return 0;
    PC_PushIndent(source, INDENT_IF, value == 0);
    return 1;
}

static int PC_Directive_elif(source_s *source) {
    int type, skip;
    // Closes the branch before this one, so a chain of branches takes up one entry on the stack.
    // Type 0 means that no conditional was open in this script.
    PC_PopIndent(source, &type, &skip);
    if (!type || type == INDENT_ELSE) {
        SourceError(source, "misplaced #elif");
        return 0;
    }
    int32_t value;
    if (!PC_Evaluate(source, &value, nullptr, 1)) return 0;
    PC_PushIndent(source, INDENT_ELIF, value == 0);
    return 1;
}

static int PC_Directive_else(source_s *source) {
    int type, skip;
    PC_PopIndent(source, &type, &skip);
    if (!type) {
        SourceError(source, "misplaced #else");
        return 0;
    }
    // The entry pushed by an #else keeps that type, which is how a second one is noticed here.
    if (type == INDENT_ELSE) {
        SourceError(source, "#else after #else");
        return 0;
    }
    // Takes the opposite of the branch just popped: after a skipped #if, skip is 1 and the #else
    // is pushed with 0, so its text is read.
    PC_PushIndent(source, INDENT_ELSE, !skip);
    return 1;
}

static int PC_Directive_endif(source_s *source) {
    int type, skip;
    // The pop is all the work there is, as it also lowers skipDepth; the type just tells whether
    // anything was open.
    PC_PopIndent(source, &type, &skip);
    if (!type) {
        SourceError(source, "misplaced #endif");
        return 0;
    }
    return 1;
}

// Every run of slashes and backslashes becomes one "/".
static void PC_ConvertPath(char *path) {
    // Rewrites the text in place, which works because the result is never longer than the input:
    // a//b becomes a/b.
    char *out = path;
    for (const char *in = path; *in;) {
        if (*in == '/' || *in == '\\') {
            *out++ = '/';
            while (*in == '/' || *in == '\\') in++;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

static int PC_Directive_include(source_s *source) {
    // Inside a skipped block the file must not be opened, so the directive counts as done.
    if (source->skipDepth > 0) return 1;
    token_s token;
    // A token that begins on a later line doesn't belong to this #include.
    if (!PC_ReadSourceToken(source, &token) || token.linesCrossed > 0) {
        SourceError(source, "#include without file name");
        return 0;
    }
    char path[MAX_SCRIPT_BASEFOLDER];
    script_s *script = nullptr;
    if (token.type == TOKENTYPE_STRING) {
        StripDoubleQuotes(token.text);
        PC_ConvertPath(token.text);
        // A quoted name is tried as it stands first, and then with includePath in front.
        script = LoadScriptFile(token.text);
        if (!script) {
            K_strncpyz(path, source->includePath, sizeof(path));
            // The strict comparison leaves room for the terminator. A name that doesn't fit is
            // left off, so the load below then fails or finds another name than the one asked for.
            if (strlen(path) + strlen(token.text) < sizeof(path)) K_strcat(path, sizeof(path), token.text);
            script = LoadScriptFile(path);
        }
    } else if (token.type == TOKENTYPE_PUNCTUATION && token.text[0] == '<') {
        K_strncpyz(path, source->includePath, sizeof(path));
        // The name between < and > arrives as several tokens, so they are joined behind
        // includePath until the > or the end of the line.
        while (PC_ReadSourceToken(source, &token)) {
            if (token.linesCrossed > 0) {
                // Belongs to the next line, so it is given back. Its text then also leads to the
                // warning about the missing >.
                PC_UnreadSourceToken(source, &token);
                break;
            }
            if (token.type == TOKENTYPE_PUNCTUATION && token.text[0] == '>') break;
            if (strlen(path) + strlen(token.text) < sizeof(path)) K_strcat(path, sizeof(path), token.text);
        }
        if (token.text[0] != '>') SourceWarning(source, "#include missing trailing >");
        if (!path[0]) {
            SourceError(source, "#include without file name between < >");
            return 0;
        }
        PC_ConvertPath(path);
        script = LoadScriptFile(path);
    } else {
        SourceError(source, "#include without file name");
        return 0;
    }
    if (!script) {
        SourceError(source, "file %s not found", path);
        return 0;
    }
    // Looks through the scripts now being read, ignoring case. A match is reported and the file
    // left out, but the result is 1, so reading can go on. The new script isn't linked in yet and
    // has to be freed here.
    for (script_s *s = source->scripts; s; s = s->next) {
        if (!K_stricmp(s->fileName, script->fileName)) {
            SourceError(source, "%s recursively included", script->fileName);
            FreeScript(script);
            return 1;
        }
    }
    // Counts the files over the whole source and isn't lowered here when one ends, so the 257th
    // include fails even if the earlier ones are finished.
    if (++source->includes > MAX_INCLUDES) {
        SourceError(source, "more than %d files included", MAX_INCLUDES);
        FreeScript(script);
        return 0;
    }
    // The new script goes on top, which makes it the current one; next leads back to the includer.
    // From here on the source owns it.
    script->next = source->scripts;
    source->scripts = script;
    return 1;
}

static int PC_Directive_line(source_s *source) {
    SourceError(source, "#line directive not supported");
    return 0;
}

static int PC_Directive_error(source_s *source) {
    // An #error in a skipped block has no effect.
    if (source->skipDepth > 0) return 1;
    token_s token;
    // With nothing left to read the message is printed with an empty text.
    if (!PC_ReadSourceToken(source, &token)) token.text[0] = 0;
    SourceError(source, "#error directive: %s", token.text);
    return 0;
}

static int PC_Directive_pragma(source_s *source) {
    SourceWarning(source, "#pragma directive not supported");
    token_s token;
    // Uses up the rest of the line, so its tokens don't reach the reader as ordinary text; the
    // directive then counts as handled.
    while (PC_ReadLine(source, &token)) {
    }
    return 1;
}

// The result goes back into the source as tokens, so the reader finds a number where the directive
// stood. Nothing is pushed after an error.
static int PC_Directive_evalcommon(source_s *source, int integer) {
    int32_t value;
    double fvalue;
    if (!PC_Evaluate(source, &value, &fvalue, integer)) return 0;
    PC_PushResult(source, value, fvalue, integer);
    return 1;
}

static int PC_Directive_eval(source_s *source) { return PC_Directive_evalcommon(source, 1); }

static int PC_Directive_evalfloat(source_s *source) { return PC_Directive_evalcommon(source, 0); }

// Differs from the # form in where the expression ends: at its closing parenthesis instead of the
// end of the line.
static int PC_DollarDirective_evalcommon(source_s *source, int integer) {
    int32_t value;
    double fvalue;
    if (!PC_DollarEvaluate(source, &value, &fvalue, integer)) return 0;
    PC_PushResult(source, value, fvalue, integer);
    return 1;
}

static int PC_DollarDirective_evalint(source_s *source) { return PC_DollarDirective_evalcommon(source, 1); }

static int PC_DollarDirective_evalfloat(source_s *source) { return PC_DollarDirective_evalcommon(source, 0); }

// Links a directive's name to its handler, whose result is passed on unchanged: 1 when handled, 0
// after an error.
struct directive_s {
    const char *name;
    int (*func)(source_s *source);
};

// Names after #. They are compared whole and with case, so if doesn't match ifdef and the order of
// the entries doesn't matter.
static const directive_s directives[] = {
    {"if", PC_Directive_if},         {"ifdef", PC_Directive_ifdef},
    {"ifndef", PC_Directive_ifndef}, {"elif", PC_Directive_elif},
    {"else", PC_Directive_else},     {"endif", PC_Directive_endif},
    {"include", PC_Directive_include}, {"define", PC_Directive_define},
    {"undef", PC_Directive_undef},   {"line", PC_Directive_line},
    {"error", PC_Directive_error},   {"pragma", PC_Directive_pragma},
    {"eval", PC_Directive_eval},     {"evalfloat", PC_Directive_evalfloat},
};

// Names after $, kept apart from the # list: evalint exists just here, and evalfloat reads its
// expression in another way in each table.
static const directive_s dollardirectives[] = {
    {"evalint", PC_DollarDirective_evalint},
    {"evalfloat", PC_DollarDirective_evalfloat},
};

// Called with the # already read; takes the name that follows and runs its handler. Handlers for
// conditionals are found here even in skipped text, which lets nested ones be counted.
int PC_ReadDirective(source_s *source) {
    token_s token;
    if (!PC_ReadSourceToken(source, &token)) {
        SourceError(source, "found # without name");
        return 0;
    }
    // The name has to be on the same line as the #; a token from a later line is given back so
    // that it isn't lost.
    if (token.linesCrossed > 0) {
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "found # at end of line");
        return 0;
    }
    if (token.type == TOKENTYPE_NAME) {
        for (const directive_s &d : directives) {
            if (!strcmp(d.name, token.text)) return d.func(source);
        }
    }
    SourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}

// Works like PC_ReadDirective for a $ that has been read, using the other table.
int PC_ReadDollarDirective(source_s *source) {
    token_s token;
    if (!PC_ReadSourceToken(source, &token)) {
        SourceError(source, "found $ without name");
        return 0;
    }
    if (token.linesCrossed > 0) {
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "found $ at end of line");
        return 0;
    }
    if (token.type == TOKENTYPE_NAME) {
        for (const directive_s &d : dollardirectives) {
            if (!strcmp(d.name, token.text)) return d.func(source);
        }
    }
    // Unlike the # form, the unknown token is given back before the error, so it can still be read
    // as ordinary text.
    PC_UnreadSourceToken(source, &token);
    SourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}
