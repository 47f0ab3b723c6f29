// Precompiler sources: the include stack, pushed-back tokens, the define
// tables (per source and global), define creation and macro expansion, and
// the token reader that ties them together.
#include "botlib/precomp/pc_local.h"

#include <cstdarg>
#include <cstring>

// Turns a stack of script texts into one stream of tokens with directives obeyed, adjacent strings
// joined and defines replaced. PC_ReadToken pulls raw tokens from PC_ReadSourceToken, which
// empties the source's pushed-back list before it touches the innermost script. An expansion is
// put on that same list, so its tokens pass through the reader again and may expand further.
// Loading a source copies the global table as it stands, so global defines have to exist before
// the load. Readers that look ahead give a token back by pushing a copy, and FreeSource releases
// whatever the source still holds.
static define_s *globaldefines[DEFINEHASHSIZE];
// Zero is never handed out as an id; PC_AllocDefine steps over it when the counter wraps.
static uint32_t nextDefineId = 1;

// Tokens made by define expansions in one source, at most: a bound on the
// work a small text of defines that multiply each other can cause.
#define MAX_EXPANDEDTOKENS (1 << 18)

// ---------------------------------------------------------------- messages

static void SourcePrint(source_s *source, int level, const char *fmt, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof(text), fmt, ap);
    const script_s *script = source->scripts;
    BotImport().Print(level, "file %s, line %d: %s\n", script ? script->fileName : source->fileName,
                      script ? script->line : 0, text);
}

// Only prints. The caller decides whether to go on, and most return 0 straight after; a define
// that names itself, for one, is reported and then read to its end.
void SourceError(source_s *source, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SourcePrint(source, BOTPRINT_ERROR, fmt, ap);
    va_end(ap);
}

void SourceWarning(source_s *source, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SourcePrint(source, BOTPRINT_WARNING, fmt, ap);
    va_end(ap);
}

// ---------------------------------------------------------------- tokens

void PC_InitTokenHeap(void) {}

// Returns a block the caller owns, to be linked into a list or released with PC_FreeToken. The
// result needs no null check, because running out of memory does not return from here.
token_s *PC_CopyToken(const token_s *token) {
    token_s *t = (token_s *)GetMemory(sizeof(token_s));
    if (!t) Com_Error(ERROR_FATAL, "out of token space");
    *t = *token;
    // The copied link would still point into the list the original came from, and freeing the
    // copy's list would then run on into that one.
    t->next = nullptr;
    return t;
}

void PC_FreeToken(token_s *token) { FreeMemory(token); }

static void PC_FreeTokenList(token_s *t) {
    while (t) {
        token_s *next = t->next;
        PC_FreeToken(t);
        t = next;
    }
}

// A body or parameter token: its white space is not kept.
static token_s *PC_CopyBareToken(const token_s *token) {
    token_s *t = PC_CopyToken(token);
    // These pointers lead into the text of the script being read, and a define can outlive that
    // script, for example one made in an included file.
    t->spaceStart = t->spaceEnd = nullptr;
    t->linesCrossed = 0;
    return t;
}

// Pushes a copy, so the caller keeps its own record. The list is last in, first out: to give back
// two tokens, push the later one first.
void PC_UnreadSourceToken(source_s *source, const token_s *token) {
    token_s *t = PC_CopyToken(token);
    t->next = source->pushedTokens;
    source->pushedTokens = t;
}

// Removes the conditionals opened in the innermost script; at the script's
// end each is reported as missing its #endif.
static void PC_DropScriptIndents(source_s *source, bool report) {
    // Compares against the innermost script, so this has to run before that script is taken off
    // the stack. Conditionals opened by the including file stay in place.
    while (source->indents && source->indents->script == source->scripts) {
        if (report) SourceWarning(source, "missing #endif");
        int type, skip;
        PC_PopIndent(source, &type, &skip);
    }
}

// Delivers tokens without obeying directives or expanding names. When an included script ends, the
// loop goes on in the script below it, so the caller never notices the file boundary. A token
// error inside an included script also abandons the rest of that script.
int PC_ReadSourceToken(source_s *source, token_s *token) {
    for (;;) {
        if (source->pushedTokens) {
            token_s *t = source->pushedTokens;
            *token = *t;
            // The caller's record now holds this link as well, but it is meaningless there;
            // PC_CopyToken clears it when the token is pushed again.
            source->pushedTokens = t->next;
            PC_FreeToken(t);
            return 1;
        }
        script_s *script = source->scripts;
        if (!script) return 0;
        if (PS_ReadToken(script, token)) return 1;
        // A script that ends, or fails, takes its conditionals with it.
        PC_DropScriptIndents(source, EndOfScript(script) != 0);
        // The outermost script is kept even at its end. Messages still take their file and line
        // from it, and PC_DefineFromString frees it itself after the read.
        if (!script->next) return 0;
        source->scripts = script->next;
        FreeScript(script);
    }
}

// Reads the next token only if it belongs to the current directive line. In "1 \" followed by "2"
// on the next line, the backslash raises the allowance to one line break, so the 2 with
// linesCrossed 1 is accepted. Without the backslash the 2 exceeds the allowance of 0 and the line
// ends before it.
int PC_ReadLine(source_s *source, token_s *token) {
    int crossline = 0;
    do {
        if (!PC_ReadSourceToken(source, token)) return 0;
        if (token->linesCrossed > crossline) {
            // The token goes back with its linesCrossed intact, so asking again at the end of a
            // line fails again instead of running into the next line.
            PC_UnreadSourceToken(source, token);
            return 0;
        }
        crossline = 1;
    } while (!strcmp(token->text, "\\"));
    return 1;
}

// ---------------------------------------------------------------- define tables

static int PC_NameHash(const char *name) {
    // Weights each character by its position, then folds the higher bits into the low ten. For
    // "AB" the sum is 65*119 + 66*120 = 15655; 15655 >> 10 is 15, and the xor masked to ten bits
    // gives chain 296. The signed char cast makes the result the same where plain char is
    // unsigned, and the mask keeps a negative sum inside the table.
    uint32_t hash = 0;
    for (int i = 0; name[i]; i++) hash += (uint32_t)((int32_t)(signed char)name[i] * (119 + i));
    const int32_t h = (int32_t)hash;
    return (int)((h ^ (h >> 10) ^ (h >> 20)) & (DEFINEHASHSIZE - 1));
}

static void PC_AddDefineToHash(define_s *define, define_s **definehash) {
    const int hash = PC_NameHash(define->name);
    // New defines go to the head of the chain, so the newest of several with one name is the one
    // PC_FindHashedDefine returns.
    define->hashNext = definehash[hash];
    definehash[hash] = define;
}

define_s *PC_FindHashedDefine(define_s **definehash, const char *name) {
    for (define_s *d = definehash[PC_NameHash(name)]; d; d = d->hashNext) {
        if (!strcmp(d->name, name)) return d;
    }
    return nullptr;
}

// Gives the parameter's position, which is also its index in the argument array PC_ReadDefineParms
// fills, or -1 when the name is no parameter.
static int PC_FindDefineParm(const define_s *define, const char *name) {
    int i = 0;
    for (const token_s *p = define->parms; p; p = p->next, i++) {
        if (!strcmp(p->text, name)) return i;
    }
    return -1;
}

// Makes a define with a copy of the name, a fresh id and, from the cleared memory, no parameters,
// body or chain link. It is in no table yet; null means memory ran out and nothing was left
// behind.
static define_s *PC_AllocDefine(const char *name) {
    define_s *define = (define_s *)GetClearedMemory(sizeof(define_s));
    if (!define) return nullptr;
    const size_t len = strlen(name);
    define->name = (char *)GetMemory((int)len + 1);
    if (!define->name) {
        FreeMemory(define);
        return nullptr;
    }
    memcpy(define->name, name, len + 1);
    define->id = nextDefineId++;
    if (!nextDefineId) nextDefineId = 1;
    return define;
}

static void PC_FreeDefine(define_s *define) {
    PC_FreeTokenList(define->parms);
    PC_FreeTokenList(define->body);
    FreeMemory(define->name);
    FreeMemory(define);
}

static token_s *PC_CopyTokenList(const token_s *list) {
    token_s *first = nullptr, **link = &first;
    // The link pointer always addresses the place where the next copy belongs, first the list head
    // and then the last copy's next, so order is kept and an empty list gives null.
    for (const token_s *t = list; t; t = t->next) {
        *link = PC_CopyToken(t);
        link = &(*link)->next;
    }
    return first;
}

define_s *PC_CopyDefine(source_s *, define_s *define) {
    // The copy gets an id of its own, so tokens are marked with the id of the source's copy and
    // not with that of the global define.
    define_s *copy = PC_AllocDefine(define->name);
    if (!copy) return nullptr;
    copy->flags = define->flags & ~DEFINEFLAG_GLOBAL;
    copy->parmCount = define->parmCount;
    copy->parms = PC_CopyTokenList(define->parms);
    copy->body = PC_CopyTokenList(define->body);
    return copy;
}

// Gives a new source its own copy of every global define, in the global
// chains' order, so the newest global define of a name is found first.
static void PC_AddGlobalDefinesToSource(source_s *source) {
    for (int i = 0; i < DEFINEHASHSIZE; i++) {
        define_s **tail = &source->defineHash[i];
        for (define_s *d = globaldefines[i]; d; d = d->hashNext) {
            define_s *copy = PC_CopyDefine(source, d);
            // Running out of memory leaves the source with the copies made so far. The chains are
            // well formed at that point, since each copy starts with a null link.
            if (!copy) return;
            *tail = copy;
            tail = &copy->hashNext;
        }
    }
}

void PC_FreeGlobalDefines(void) {
    for (int i = 0; i < DEFINEHASHSIZE; i++) {
        while (globaldefines[i]) {
            define_s *d = globaldefines[i];
            globaldefines[i] = d->hashNext;
            PC_FreeDefine(d);
        }
    }
}

int PC_RemoveGlobalDefine(const char *) { return 0; }

void PC_PrintDefineHashTable(define_s **definehash) {
    for (int i = 0; i < DEFINEHASHSIZE; i++) {
        Log_Write("%4d:", i);
        for (define_s *d = definehash[i]; d; d = d->hashNext) Log_Write(" %s", d->name);
        Log_Write("\n");
    }
}

// ---------------------------------------------------------------- #define and #undef

int PC_Directive_undef(source_s *source) {
    // In a skipped branch the rest of the line is left unread; the reader drops those tokens
    // itself while skipDepth is above 0.
    if (source->skipDepth > 0) return 1;
    token_s token;
    if (!PC_ReadLine(source, &token)) {
        SourceError(source, "undef without name");
        return 0;
    }
    if (token.type != TOKENTYPE_NAME) {
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "expected name, found %s", token.text);
        return 0;
    }
    define_s **link = &source->defineHash[PC_NameHash(token.text)];
    for (; *link; link = &(*link)->hashNext) {
        // Removes the first match only, which is the newest. An older define of the same name
        // further down the chain becomes visible again. A name that is not defined is no error.
        if (!strcmp((*link)->name, token.text)) {
            define_s *d = *link;
            *link = d->hashNext;
            PC_FreeDefine(d);
            break;
        }
    }
    return 1;
}

int PC_Directive_define(source_s *source) {
    if (source->skipDepth > 0) return 1;
    token_s token;
    if (!PC_ReadLine(source, &token)) {
        SourceError(source, "#define without name");
        return 0;
    }
    if (token.type != TOKENTYPE_NAME) {
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "expected name after #define, found %s", token.text);
        return 0;
    }
    // A redefinition replaces the old define: the name is pushed back so that PC_Directive_undef
    // can read it as its own operand, while the local token still holds it for the new define.
    if (PC_FindHashedDefine(source->defineHash, token.text)) {
        SourceWarning(source, "redefinition of %s", token.text);
        PC_UnreadSourceToken(source, &token);
        if (!PC_Directive_undef(source)) return 0;
    }
    define_s *define = PC_AllocDefine(token.text);
    if (!define) return 0;
    // The define enters its table before its parameters and body are read. From here on the table
    // owns it, so the error returns below free nothing.
    if (source->globalDefines) {
        define->flags |= DEFINEFLAG_GLOBAL;
        PC_AddDefineToHash(define, globaldefines);
    } else {
        PC_AddDefineToHash(define, source->defineHash);
    }
    // A name alone on the line is a valid define with an empty body, which vanishes wherever it is
    // used.
    if (!PC_ReadLine(source, &token)) return 1;
    // A parameter list only when "(" follows the name directly.
    if (!strcmp(token.text, "(") && token.spaceStart == token.spaceEnd) {
        token_s *last = nullptr;
        // The list is read within the line, without directives or expansion
        // (a directive met here would nest the reader once per such line).
        if (!PC_ReadLine(source, &token)) {
            SourceError(source, "expected define parameter");
            return 0;
        }
        if (strcmp(token.text, ")") != 0) {
            // Given back so that each round of the loop starts by reading a parameter name.
            PC_UnreadSourceToken(source, &token);
            for (;;) {
                if (!PC_ReadLine(source, &token)) {
                    SourceError(source, "expected define parameter");
                    return 0;
                }
                if (token.type != TOKENTYPE_NAME) {
                    SourceError(source, "invalid define parameter");
                    return 0;
                }
                if (PC_FindDefineParm(define, token.text) >= 0) {
                    SourceError(source, "two the same define parameters");
                    return 0;
                }
                token_s *t = PC_CopyBareToken(&token);
                if (last) last->next = t;
                else define->parms = t;
                last = t;
                define->parmCount++;
                if (!PC_ReadLine(source, &token)) {
                    SourceError(source, "define parameters not terminated");
                    return 0;
                }
                if (!strcmp(token.text, ")")) break;
                if (strcmp(token.text, ",") != 0) {
                    SourceError(source, "define not terminated");
                    return 0;
                }
            }
        }
        if (!PC_ReadLine(source, &token)) return 1;
    }
    token_s *last = nullptr;
    do {
        if (token.type == TOKENTYPE_NAME && !strcmp(token.text, define->name)) {
            SourceError(source, "recursive define (removed recursion)");
            // In a do-while loop continue jumps to the condition, so the next token is still read;
            // only the name itself is left out of the body.
            continue;
        }
        token_s *t = PC_CopyBareToken(&token);
        if (last) last->next = t;
        else define->body = t;
        last = t;
    } while (PC_ReadLine(source, &token));
    // The merge operator needs a token on both sides. The pointer last is set whenever the body is
    // not empty, so it can be read here.
    if (define->body && (!strcmp(define->body->text, "##") || !strcmp(last->text, "##"))) {
        SourceError(source, "define with misplaced ##");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- expansion

// Reads the arguments of a define with parameters into parms.
static int PC_ReadDefineParms(source_s *source, define_s *define, token_s **parms, int maxparms) {
    token_s token;
    if (!PC_ReadSourceToken(source, &token)) {
        SourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    if (define->parmCount > maxparms) {
        SourceError(source, "define with more than %d parameters", maxparms);
        return 0;
    }
    for (int i = 0; i < define->parmCount; i++) parms[i] = nullptr;
    if (strcmp(token.text, "(") != 0) {
        PC_UnreadSourceToken(source, &token);
        SourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    for (int numparms = 0;;) {
        if (numparms >= maxparms) {
            SourceError(source, "define %s with too many parms", define->name);
            return 0;
        }
        // Reached after a comma that opens one argument too many. It also keeps the index below
        // within the cleared part of parms.
        if (numparms >= define->parmCount) {
            SourceWarning(source, "define %s has too many parms", define->name);
            return 0;
        }
        token_s *last = nullptr;
        // Counts open parentheses inside one argument, so commas within them do not separate.
        // F((a,b),c) gives the two arguments "(a,b)" and "c".
        int indent = 0;
        for (;;) {
            if (!PC_ReadSourceToken(source, &token)) {
                SourceError(source, "define %s incomplete", define->name);
                return 0;
            }
            if (!strcmp(token.text, ",") && indent <= 0) {
                if (!last) SourceWarning(source, "too many comma's");
                numparms++;
                break;
            }
            if (!strcmp(token.text, ")") && indent <= 0) {
                if (!last) SourceWarning(source, "too few define parms");
                return 1;
            }
            if (!strcmp(token.text, "(")) indent++;
            else if (!strcmp(token.text, ")")) indent--;
            token_s *t = PC_CopyToken(&token);
            if (last) last->next = t;
            else parms[numparms] = t;
            last = t;
        }
    }
}

static int PC_StringizeTokens(const token_s *tokens, token_s *token) {
    token->type = TOKENTYPE_STRING;
    token->spaceStart = token->spaceEnd = nullptr;
    int len = 0;
    token->text[len++] = '\"';
    for (const token_s *t = tokens; t; t = t->next) {
        // Token texts are joined without white space, so the argument x + 1 becomes "x+1" with a
        // length of 5 including quotes. Stopping at MAX_TOKEN - 2 leaves room for the closing
        // quote and the terminator; longer text is cut.
        for (const char *c = t->text; *c && len < MAX_TOKEN - 2; c++) token->text[len++] = *c;
    }
    token->text[len++] = '\"';
    token->text[len] = 0;
    token->subtype = len;
    return 1;
}

// Merges t2 into t1, which keeps its type. The names ab and cd give abcd with length 4; the
// strings "ab" and "cd" give "abcd" with length 6, as the quotes at the seam are removed. A name
// also takes a number after it, and other pairs are refused.
static int PC_MergeTokens(token_s *t1, const token_s *t2) {
    const size_t l1 = strlen(t1->text);
    if (t1->type == TOKENTYPE_NAME && (t2->type == TOKENTYPE_NAME || t2->type == TOKENTYPE_NUMBER)) {
        K_strcat(t1->text, MAX_TOKEN, t2->text);
    } else if (t1->type == TOKENTYPE_STRING && t2->type == TOKENTYPE_STRING) {
        if (l1) t1->text[l1 - 1] = 0;  // the first's closing quote
        K_strcat(t1->text, MAX_TOKEN, t2->text[0] ? t2->text + 1 : t2->text);
    } else {
        return 0;
    }
    t1->subtype = (int)strlen(t1->text);
    return 1;
}

// Marks a token of an expansion: the defines it came from, then its own.
static void PC_MarkExpanded(token_s *t, const token_s *deftoken, const define_s *define) {
    // The token's own marks are saved first because the array is overwritten below. A token that
    // came in as an argument may carry marks from earlier expansions, and losing them would let
    // those defines expand again.
    token_s own = *t;
    t->expandCount = deftoken->expandCount;
    memcpy(t->expandIds, deftoken->expandIds, sizeof(t->expandIds));
    // There is always room here: PC_ExpandDefineIntoSource refuses a name that already carries
    // MAX_EXPANDNESTING marks.
    if (t->expandCount < MAX_EXPANDNESTING) t->expandIds[t->expandCount++] = define->id;
    for (int i = 0; i < own.expandCount && t->expandCount < MAX_EXPANDNESTING; i++) {
        bool known = false;
        for (int j = 0; j < t->expandCount; j++) known = known || t->expandIds[j] == own.expandIds[i];
        if (!known) t->expandIds[t->expandCount++] = own.expandIds[i];
    }
}

// Builds the expansion as a fresh list in four steps: read the arguments, substitute them into the
// body, merge around ##, then mark and count the tokens. On success the caller owns the list, and
// both ends are null when it is empty. On failure nothing is left to free.
static int PC_ExpandDefine(source_s *source, const token_s *deftoken, define_s *define, token_s **firsttoken,
                           token_s **lasttoken) {
    token_s *parms[MAX_DEFINEPARMS] = {};
    *firsttoken = *lasttoken = nullptr;
    if (define->parmCount) {
        if (!PC_ReadDefineParms(source, define, parms, MAX_DEFINEPARMS)) {
            for (int i = 0; i < MAX_DEFINEPARMS; i++) PC_FreeTokenList(parms[i]);
            return 0;
        }
    }
    token_s *first = nullptr, *last = nullptr;
    auto append = [&](token_s *t) {
        if (last) last->next = t;
        else first = t;
        last = t;
    };
    for (const token_s *dt = define->body; dt; dt = dt->next) {
        const int parmnum = dt->type == TOKENTYPE_NAME ? PC_FindDefineParm(define, dt->text) : -1;
        if (parmnum >= 0) {
            // Copies are needed because a parameter may occur several times in the body, and the
            // argument lists are freed once the body has been walked.
            for (const token_s *pt = parms[parmnum]; pt; pt = pt->next) append(PC_CopyToken(pt));
            continue;
        }
        if (!strcmp(dt->text, "#")) {
            const int p = dt->next && dt->next->type == TOKENTYPE_NAME ? PC_FindDefineParm(define, dt->next->text) : -1;
            if (p < 0) {
                SourceWarning(source, "stringizing operator without define parameter");
                continue;
            }
            // Steps over the parameter name, which would otherwise be substituted a second time as
            // an ordinary parameter.
            dt = dt->next;
            token_s str = *dt;
            PC_StringizeTokens(parms[p], &str);
            append(PC_CopyToken(&str));
            continue;
        }
        append(PC_CopyToken(dt));
    }
    for (int i = 0; i < MAX_DEFINEPARMS; i++) PC_FreeTokenList(parms[i]);
    // Merging: a ## b ## c merges fully.
    for (token_s *t = first; t;) {
        token_s *op = t->next;
        if (op && !strcmp(op->text, "##") && op->next) {
            token_s *t2 = op->next;
            if (!PC_MergeTokens(t, t2)) {
                SourceError(source, "can't merge %s with %s", t->text, t2->text);
                PC_FreeTokenList(first);
                return 0;
            }
            t->next = t2->next;
            // The end pointer must follow when the last token is merged away; the caller links the
            // pushed-back tokens behind it and would otherwise write into a freed token.
            if (last == t2) last = t;
            PC_FreeToken(op);
            PC_FreeToken(t2);
            continue;
        }
        t = t->next;
    }
    int count = 0;
    for (token_s *t = first; t; t = t->next, count++) {
        PC_MarkExpanded(t, deftoken, define);
        // Every token takes the line of the name it replaces and counts as standing on it.
        // PC_ReadLine therefore reads a whole expansion as part of one line, even if an argument
        // was spread over several.
        t->line = deftoken->line;
        t->linesCrossed = 0;
    }
    source->expansions += count;
    // With defines that each expand to the next one twice, 17 levels make 2 + 4 + ... + 131072 =
    // 262142 tokens, just under the limit of 262144, and an 18th level exceeds it.
    if (source->expansions > MAX_EXPANDEDTOKENS) {
        SourceError(source, "too many define expansions");
        PC_FreeTokenList(first);
        return 0;
    }
    *firsttoken = first;
    *lasttoken = last;
    return 1;
}

// 1 when the expansion is read next (or was empty), 0 on an error.
int PC_ExpandDefineIntoSource(source_s *source, const token_s *deftoken, define_s *define) {
    if (deftoken->expandCount >= MAX_EXPANDNESTING) {
        SourceError(source, "define %s nested too deeply", define->name);
        return 0;
    }
    token_s *first, *last;
    if (!PC_ExpandDefine(source, deftoken, define, &first, &last)) return 0;
    if (first) {
        // Puts the list in front of the pushed-back tokens without copying, so the source owns it
        // from now on and its first token is read next.
        last->next = source->pushedTokens;
        source->pushedTokens = first;
    }
    return 1;
}

// The define a name token would expand into here, or null: none of that name,
// or the name came out of that define's own expansion.
static define_s *PC_ExpandableDefine(source_s *source, const token_s *token) {
    define_s *define = PC_FindHashedDefine(source->defineHash, token->text);
    if (!define) return nullptr;
    for (int i = 0; i < token->expandCount; i++) {
        // With A defined as B and B as A, reading A gives B marked {A}, and that gives A marked
        // {A, B}, which stops here. Ids are compared instead of names, so a define made later
        // under the same name still expands.
        if (token->expandIds[i] == define->id) return nullptr;
    }
    return define;
}

// ---------------------------------------------------------------- reading

static int PC_ReadTokenJoin(source_s *source, token_s *token, bool join) {
    for (;;) {
        if (!PC_ReadSourceToken(source, token)) return 0;
        if (token->type == TOKENTYPE_PUNCTUATION && token->text[0] == '#') {
            // Directives are obeyed before the skip test further down, because the directive that
            // ends a skipped branch stands inside the skipped text.
            if (!PC_ReadDirective(source)) return 0;
            continue;
        }
        if (token->type == TOKENTYPE_PUNCTUATION && token->text[0] == '$') {
            if (!PC_ReadDollarDirective(source)) return 0;
            continue;
        }
        // Adjacent strings join, also across directives and expansions; one
        // string at a time so a long run of them does not nest the reader. A
        // skipped string looks no further: the look-ahead could close its
        // branch and carry it, or join it to a string, out of the branch.
        while (join && token->type == TOKENTYPE_STRING && source->skipDepth <= 0) {
            token_s next;
            // When nothing more can be read, the string already in hand is still delivered.
            if (!PC_ReadTokenJoin(source, &next, false)) break;
            if (next.type != TOKENTYPE_STRING) {
                // The look-ahead token goes back with its expansion marks, so a name that was held
                // back from expanding is held back again on the next read.
                PC_UnreadSourceToken(source, &next);
                break;
            }
            const size_t l1 = strlen(token->text), l2 = strlen(next.text);
            // The joined length with its outer quotes is l1 + l2 - 2: "ab" and "cd" are 4
            // characters each and give 6. At most 1022 characters are allowed, which leaves room
            // for the terminator.
            if (l1 + l2 - 2 > MAX_TOKEN - 2) {
                SourceError(source, "string longer than MAX_TOKEN %d", MAX_TOKEN);
                return 0;
            }
            token->text[l1 - 1] = 0;
            // Starts past the second string's opening quote and writes over the first one's
            // closing quote. The l2 bytes are the remaining l2 - 1 characters and the terminator.
            memcpy(token->text + l1 - 1, next.text + 1, l2);
            token->subtype = (int)(l1 + l2 - 2);
        }
        // Stands before the expansion, so names in a skipped branch neither expand nor count
        // towards the expansion limit.
        if (source->skipDepth > 0) continue;
        if (token->type == TOKENTYPE_NAME) {
            define_s *define = PC_ExpandableDefine(source, token);
            if (define) {
                if (!PC_ExpandDefineIntoSource(source, token, define)) return 0;
                continue;
            }
        }
        // Set at the very end because the look-ahead for strings has stored its own token here;
        // PC_UnreadLastToken must give back the joined string.
        source->lastToken = *token;
        return 1;
    }
}

int PC_ReadToken(source_s *source, token_s *token) { return PC_ReadTokenJoin(source, token, true); }

// Used by the evaluator: expands a name that is a define; 0 when it is none.
int PC_ExpandNameForEvaluation(source_s *source, const token_s *token, int *failed) {
    // Applies the same rule as PC_ReadToken: a name that came out of its own define's expansion
    // counts as no define here too.
    define_s *define = PC_ExpandableDefine(source, token);
    *failed = 0;
    if (!define) return 0;
    if (!PC_ExpandDefineIntoSource(source, token, define)) *failed = 1;
    return 1;
}

int PC_ExpectTokenString(source_s *source, const char *string) {
    token_s token;
    if (!PC_ReadToken(source, &token)) {
        SourceError(source, "couldn't find expected %s", string);
        return 0;
    }
    if (strcmp(token.text, string) != 0) {
        // The token that did not match stays consumed. Use PC_CheckTokenString where the text may
        // go on differently.
        SourceError(source, "expected %s, found %s", string, token.text);
        return 0;
    }
    return 1;
}

int PC_ExpectTokenType(source_s *source, int type, int subtype, token_s *token) {
    if (!PC_ReadToken(source, token)) {
        SourceError(source, "couldn't read expected token");
        return 0;
    }
    if (token->type != type) {
        SourceError(source, "expected a %s, found %s", TokenTypeName(type), token->text);
        return 0;
    }
    if (token->type == TOKENTYPE_NUMBER) {
        // All the requested bits must be present, and 0 accepts any number. Asking for
        // TOKENTYPE_INTEGER (0x1000) takes a number with bits 0x1008 and refuses one with 0x0808.
        if ((token->subtype & subtype) != subtype) {
            char str[MAX_TOKEN];
            NumberKindName(subtype, str, sizeof(str));
            SourceError(source, "expected %s, found %s", str, token->text);
            return 0;
        }
    } else if (token->type == TOKENTYPE_PUNCTUATION) {
        // Punctuation numbers are a plain enumeration, so they are compared whole. For strings,
        // literals and names the subtype is not looked at.
        if (token->subtype != subtype) {
            SourceError(source, "found %s", token->text);
            return 0;
        }
    }
    return 1;
}

int PC_ExpectAnyToken(source_s *source, token_s *token) {
    if (!PC_ReadToken(source, token)) {
        SourceError(source, "couldn't read expected token");
        return 0;
    }
    return 1;
}

int PC_CheckTokenString(source_s *source, const char *string) {
    token_s tok;
    if (!PC_ReadToken(source, &tok)) return 0;
    if (!strcmp(tok.text, string)) return 1;
    // Given back as read, after joining and expansion; the source does not return to the text that
    // the token came from.
    PC_UnreadSourceToken(source, &tok);
    return 0;
}

// Fills the caller's token only on a match. Otherwise that record is untouched and the token is
// read again next time. A subtype of 0 accepts any token of the type.
int PC_CheckTokenType(source_s *source, int type, int subtype, token_s *token) {
    token_s tok;
    if (!PC_ReadToken(source, &tok)) return 0;
    if (tok.type == type && (tok.subtype & subtype) == subtype) {
        *token = tok;
        return 1;
    }
    PC_UnreadSourceToken(source, &tok);
    return 0;
}

// The matching token is consumed as well. Without a match everything up to the end, or up to the
// first read error, is gone.
int PC_SkipUntilString(source_s *source, const char *string) {
    token_s token;
    while (PC_ReadToken(source, &token)) {
        if (!strcmp(token.text, string)) return 1;
    }
    return 0;
}

// Relies on lastToken, which only a successful PC_ReadToken sets. Two calls after one read would
// deliver the same token twice.
void PC_UnreadLastToken(source_s *source) { PC_UnreadSourceToken(source, &source->lastToken); }

void PC_UnreadToken(source_s *source, const token_s *token) { PC_UnreadSourceToken(source, token); }

// ---------------------------------------------------------------- sources

void PC_SetBaseFolder(const char *path) { PS_SetBaseFolder(path); }

void PC_SetIncludePath(source_s *source, const char *path) {
    K_strncpyz(source->includePath, path, 63);
    const size_t len = strlen(source->includePath);
    // A separator is added so that a file name can follow directly: "botfiles" becomes
    // "botfiles/". An empty path stays empty, since a lone slash would name the root folder.
    if (len && source->includePath[len - 1] != '\\' && source->includePath[len - 1] != '/') {
        K_strcat(source->includePath, sizeof(source->includePath), "/");
    }
}

void PC_SetPunctuations(source_s *source, punctuation_s *p) {
    // Reaches only the scripts that are on the include stack at the time of the call.
    for (script_s *s = source->scripts; s; s = s->next) SetScriptPunctuations(s, p);
}

// Takes over the script: it belongs to the returned source, or has been freed when null comes
// back, so the loaders need no cleanup of their own.
static source_s *PC_SourceOverScript(script_s *script, const char *name) {
    source_s *source = (source_s *)GetClearedMemory(sizeof(source_s));
    if (!source) {
        FreeScript(script);
        return nullptr;
    }
    K_strncpyz(source->fileName, name, 65);
    // Marks the bottom of the include stack, where PC_ReadSourceToken and FreeSource stop.
    script->next = nullptr;
    source->scripts = script;
    source->defineHash = (define_s **)GetClearedMemory(DEFINEHASHSIZE * sizeof(define_s *));
    if (!source->defineHash) {
        FreeScript(script);
        FreeMemory(source);
        return nullptr;
    }
    PC_AddGlobalDefinesToSource(source);
    return source;
}

source_s *LoadSourceFile(const char *filename) {
    PC_InitTokenHeap();
    script_s *script = LoadScriptFile(filename);
    if (!script) return nullptr;
    return PC_SourceOverScript(script, filename);
}

source_s *LoadSourceFileIn(const char *folder, const char *filename) {
    PC_SetBaseFolder(folder);
    source_s *source = LoadSourceFile(filename);
    if (!source) BotImport().Print(BOTPRINT_ERROR, "counldn't load %s\n", filename);
    return source;
}

source_s *LoadSourceMemory(const char *ptr, int length, const char *name) {
    PC_InitTokenHeap();
    script_s *script = LoadScriptMemory(ptr, length, name);
    if (!script) return nullptr;
    return PC_SourceOverScript(script, name);
}

// Needs a valid source. All defines in its table are the source's own, so freeing them leaves the
// global table alone; the table and the record go last because the loops above still read them.
void FreeSource(source_s *source) {
    while (source->scripts) {
        script_s *s = source->scripts;
        source->scripts = s->next;
        FreeScript(s);
    }
    PC_FreeTokenList(source->pushedTokens);
    for (int i = 0; i < DEFINEHASHSIZE; i++) {
        while (source->defineHash[i]) {
            define_s *d = source->defineHash[i];
            source->defineHash[i] = d->hashNext;
            PC_FreeDefine(d);
        }
    }
    while (source->indents) {
        indent_s *in = source->indents;
        source->indents = in->next;
        FreeMemory(in);
    }
    FreeMemory(source->defineHash);
    FreeMemory(source);
}

// ---------------------------------------------------------------- defines from text

define_s *PC_DefineFromString(const char *string) {
    script_s *script = LoadScriptMemory(string, (int)strlen(string), "*extern");
    if (!script) return nullptr;
    source_s src;
    // Clearing also leaves globalDefines at 0, which sends the define into the local table below
    // and not into the global one.
    memset(&src, 0, sizeof(src));
    K_strncpyz(src.fileName, "*extern", sizeof(src.fileName));
    src.scripts = script;
    define_s *hash[DEFINEHASHSIZE] = {};
    src.defineHash = hash;
    const int res = PC_Directive_define(&src);
    // A token that was read too far and given back, such as the first one of a second line, is
    // still waiting here.
    PC_FreeTokenList(src.pushedTokens);
    while (src.indents) {
        indent_s *in = src.indents;
        src.indents = in->next;
        FreeMemory(in);
    }
    FreeScript(script);
    define_s *def = nullptr;
    for (int i = 0; i < DEFINEHASHSIZE; i++) {
        while (hash[i]) {
            define_s *d = hash[i];
            hash[i] = d->hashNext;
            // After an error the table can hold a partly read define, which is freed here instead
            // of being returned.
            if (res && !def) def = d;
            else PC_FreeDefine(d);
        }
    }
    if (def) def->hashNext = nullptr;
    return def;
}

int PC_AddDefine(source_s *source, const char *string) {
    define_s *define = PC_DefineFromString(string);
    if (!define) return 0;
    // An existing define of the same name is neither reported nor removed; the new one stands
    // before it in the chain and hides it.
    PC_AddDefineToHash(define, source->defineHash);
    return 1;
}
