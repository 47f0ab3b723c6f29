// The generic text parser: tokens, tree building, sorted insertion and the
// writer (see GenericParser2.h).
#include "filesystem/GenericParser2.h"

#include "common/common.h"

#include <cstring>

namespace {

// The one token buffer shared by every parser.
char gToken[MAX_TOKEN_CHARS];

// The terminating NUL counts as white space too, so callers must test for the end of the text
// first.
bool IsWhiteSpace(unsigned char c) { return c <= ' ' || c >= 0x80; }

// p[1] is read only after a '/', so a check at the terminator does not look beyond it.
bool StartsComment(const char *p) { return p[0] == '/' && (p[1] == '/' || p[1] == '*'); }

// Skips white space and comments, which count as white space.
const char *SkipWhiteSpace(const char *p) {
    for (;;) {
        // Must come before the white space test, which NUL would pass, sending p beyond the end of
        // the text.
        if (!*p) return p;
        if (IsWhiteSpace((unsigned char)*p)) {
            p++;
        } else if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') p++;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) p++;
            // An unclosed comment runs to the end of the text, and p then stays on the terminator.
            if (*p) p += 2;
        } else {
            return p;
        }
    }
}

// An unquoted key ends at white space, so "a//b" is one key. An unquoted value runs to the line
// end or a comment, inner blanks included: "red blue // x" gives "red blue " with its last blank.
enum class TokenKind { Key, Value };

// Reads the next token into gToken and advances *dataPtr past it. Returns
// false when only white space was left (gToken is then empty). A token of
// MAX_TOKEN_CHARS or more characters (counted before a value's trailing
// bytes are dropped) comes back empty.
bool GetToken(const char **dataPtr, TokenKind kind) {
    // Line ends are skipped as well, which lets "{" or "[" stand on the line below its name. A key
    // with nothing after it likewise takes the next line as its value.
    const char *p = SkipWhiteSpace(*dataPtr);
    int length = 0;
    bool overflow = false;
    auto put = [&](char c) {
        // The last byte is kept for the terminator. Characters beyond the limit are still
        // consumed, so *dataPtr ends up past the whole token.
        if (length < MAX_TOKEN_CHARS - 1) gToken[length++] = c;
        else overflow = true;
    };

    if (!*p) {
        gToken[0] = 0;
        *dataPtr = p;
        return false;
    }
    // A quoted token has no escapes and may span lines; it keeps its high bytes and ends at the
    // next quote or the end of the text.
    if (*p == '"') {
        p++;
        while (*p && *p != '"') put(*p++);
        if (*p) p++;
    } else if (kind == TokenKind::Key) {
        while (*p && !IsWhiteSpace((unsigned char)*p)) put(*p++);
    } else {
        while (*p && *p != '\r' && *p != '\n' && !StartsComment(p)) put(*p++);
        // Trailing control and high bytes go; trailing blanks stay.
        while (length > 0 && (unsigned char)gToken[length - 1] != ' ' &&
               IsWhiteSpace((unsigned char)gToken[length - 1]))
            length--;
    }
    // An overlong token comes back empty but still returns true; as a key it therefore ends the
    // group in CGPGroup::Parse.
    gToken[overflow ? 0 : length] = 0;
    *dataPtr = p;
    return true;
}

// AllocText may link a new pool and move *textPool to it, so later pieces follow there. With
// addNULL false each piece starts on the terminator of the one before.
void WriteText(CTextPool **textPool, const char *text) {
    (*textPool)->AllocText(text ? text : "", false, textPool);
}

void WriteTabs(CTextPool **textPool, int depth) {
    for (int i = 0; i < depth; i++) WriteText(textPool, "\t");
}

// Names and value strings that are empty or hold a blank go in quotes.
void WriteName(CTextPool **textPool, const char *name) {
    // Unquoted, a key would be cut at its first blank when read back, and an empty one would be
    // skipped as white space.
    if (!name || !*name || strchr(name, ' ')) {
        WriteText(textPool, "\"");
        WriteText(textPool, name);
        WriteText(textPool, "\"");
    } else {
        WriteText(textPool, name);
    }
}

// The result is null without a pool, and also when the text does not fit an empty one. text itself
// must not be null, since its length is measured.
char *PoolCopy(const char *text, CTextPool **textPool) {
    return textPool && *textPool ? (*textPool)->AllocText(text, true, textPool) : nullptr;
}

// Copies text into the caller's buffer of size bytes (when there is room).
void CopyOut(char *value, int size, const char *text) {
    if (value && size > 0) K_strncpyz(value, text ? text : "", size);
}

}  // namespace

// ---------------------------------------------------------------- CTextPool

CTextPool::CTextPool(int size)
    : mPool((char *)Z_Malloc(size, TAG_TEXTPOOL, ktrue)), mNext(nullptr), mSize(size), mUsed(0) {}

// Frees this pool's characters only, not the pools linked after it; CleanTextPool walks the chain.
CTextPool::~CTextPool() { Z_Free(mPool); }

char *CTextPool::AllocText(const char *text, bool addNULL, CTextPool **poolPos) {
    int needed = (int)strlen(text) + (addNULL ? 1 : 0);
    // The strict test leaves room for the zero written at mUsed below. With mSize 10 and mUsed 4,
    // "abcd" needs 5 and fits, ending at 9; "hello" needs 6, reaches 10 and is refused.
    if (mUsed + needed < mSize) {
        char *copy = mPool + mUsed;
        memcpy(copy, text, strlen(text) + 1);
        // Without addNULL the count leaves out the terminator just copied, so the next text
        // overwrites it and the run continues.
        mUsed += needed;
        mPool[mUsed] = 0;
        return copy;
    }
    if (!poolPos) return nullptr;
    // The new pool goes between this one and its old successor. Callers pass the position that
    // points at this pool; once it has moved on, the space left here stays unused.
    CTextPool *added = new CTextPool(mSize);
    added->mNext = mNext;
    mNext = added;
    *poolPos = added;
    // Passing no position makes a text too long for an empty pool return null instead of adding
    // pools without end.
    return added->AllocText(text, addNULL, nullptr);
}

void CleanTextPool(CTextPool *pool) {
    while (pool) {
        CTextPool *next = pool->GetNext();
        delete pool;
        pool = next;
    }
}

// ----------------------------------------------------------------- CGPValue

CGPValue::CGPValue(const char *initName, const char *initValue) : CGPObject(initName) {
    if (initValue) AddValue(initValue);
}

// Deletes the string objects but not their characters, which belong to a text pool or the caller.
CGPValue::~CGPValue() {
    for (CGPObject *o = mList; o;) {
        CGPObject *next = o->GetNext();
        delete o;
        o = next;
    }
}

CGPValue *CGPValue::Duplicate(CTextPool **textPool) const {
    // With a pool the copy gets its own text and can outlive the original's; without one both
    // share the same name pointers.
    const char *name = textPool ? PoolCopy(mName ? mName : "", textPool) : mName;
    CGPValue *copy = new CGPValue(name);
    for (CGPObject *o = mList; o; o = o->GetNext()) copy->AddValue(o->GetName(), textPool);
    return copy;
}

kboolean CGPValue::IsList() const { return mList && mList->GetNext() ? ktrue : kfalse; }

const char *CGPValue::GetTopValue() const { return mList ? mList->GetName() : nullptr; }

void CGPValue::AddValue(const char *newValue, CTextPool **textPool) {
    if (textPool) newValue = PoolCopy(newValue, textPool);
    CGPObject *added = new CGPObject(newValue);
    // The first string's in-order link is the tail, so appending needs no walk. Adding A makes A
    // point to itself; adding B sets A's next to B and the tail to B; adding C then hangs it on B.
    if (!mList) mList = added;
    else mList->GetInOrderNext()->SetNext(added);
    mList->SetInOrderNext(added);
}

bool CGPValue::Parse(const char **dataPtr, CTextPool **textPool) {
    for (;;) {
        if (!GetToken(dataPtr, TokenKind::Value)) return false;  // text ended inside the list
        // Elements are read as values, so each takes a whole line and "]" must be all there is on
        // its line.
        if (!strcmp(gToken, "]")) return true;
        AddValue(gToken, textPool);
    }
}

bool CGPValue::Write(CTextPool **textPool, int depth) const {
    // A pair without strings is left out entirely, name included.
    if (!mList) return true;
    WriteTabs(textPool, depth);
    WriteName(textPool, mName);
    // A single string is written as a plain pair, even if it was read from a bracketed list.
    if (!mList->GetNext()) {
        WriteText(textPool, "\t\t");
        WriteName(textPool, mList->GetName());
        WriteText(textPool, "\r\n");
        return true;
    }
    WriteText(textPool, "\r\n");
    WriteTabs(textPool, depth);
    WriteText(textPool, "[\r\n");
    for (CGPObject *o = mList; o; o = o->GetNext()) {
        WriteTabs(textPool, depth + 1);
        WriteName(textPool, o->GetName());
        WriteText(textPool, "\r\n");
    }
    WriteTabs(textPool, depth);
    WriteText(textPool, "]\r\n");
    return true;
}

// ----------------------------------------------------------------- CGPGroup

CGPGroup::CGPGroup(const char *initName, CGPGroup *initParent)
    : CGPObject(initName), mParent(initParent) {}

CGPGroup::~CGPGroup() { Clean(); }

namespace {
int CountList(const CGPObject *o) {
    int count = 0;
    for (; o; o = o->GetNext()) count++;
    return count;
}
// Deletes through the base pointer, relying on the virtual destructor to free a group's or value's
// own children. The next link is read before its object goes.
void DeleteList(CGPObject *o) {
    while (o) {
        CGPObject *next = o->GetNext();
        delete o;
        o = next;
    }
}
}  // namespace

int CGPGroup::GetNumSubGroups() const { return CountList(mSubGroups); }
int CGPGroup::GetNumPairs() const { return CountList(mPairs); }

// Leaves the group empty and ready for new entries; SortObject relies on the null heads. The group
// is not unlinked from its parent's list, though GetParent then gives null.
void CGPGroup::Clean() {
    DeleteList(mPairs);
    DeleteList(mSubGroups);
    mPairs = mInOrderPairs = mCurrentPair = nullptr;
    mSubGroups = mInOrderSubGroups = mCurrentSubGroup = nullptr;
    mParent = nullptr;
    mWriteable = false;
}

CGPGroup *CGPGroup::Duplicate(CTextPool **textPool, CGPGroup *initParent) const {
    const char *name = textPool ? PoolCopy(mName ? mName : "", textPool) : mName;
    CGPGroup *copy = new CGPGroup(name, initParent);
    // Walking in insertion order lets AddGroup and AddPair rebuild both orders, equal names
    // included. The parent is passed down because AddGroup does not set it.
    for (CGPGroup *g = GetSubGroups(); g; g = g->GetNext()) copy->AddGroup(g->Duplicate(textPool, copy));
    for (CGPValue *v = GetPairs(); v; v = v->GetNext()) copy->AddPair(v->Duplicate(textPool));
    return copy;
}

void CGPGroup::SortObject(CGPObject *object, CGPObject **unsortedList, CGPObject **sortedList,
                          CGPObject **lastObject) {
    // The object becomes the tail, so any earlier link must go. Having one set of links, it can be
    // in one group at a time.
    object->SetNext(nullptr);
    if (!*unsortedList) *unsortedList = object;
    else (*lastObject)->SetNext(object);
    *lastObject = object;

    CGPObject *previous = nullptr, *current = *sortedList;
    // Passing equal names too keeps duplicates in insertion order. With a and c in the list, B
    // passes a and stops at c, so previous is a and current is c.
    while (current && K_stricmp(current->GetName(), object->GetName()) <= 0) {
        previous = current;
        current = current->GetInOrderNext();
    }
    object->SetInOrderPrevious(previous);
    object->SetInOrderNext(current);
    if (previous) previous->SetInOrderNext(object);
    else *sortedList = object;
    if (current) current->SetInOrderPrevious(object);
}

CGPValue *CGPGroup::AddPair(const char *name, const char *value, CTextPool **textPool) {
    if (textPool) name = PoolCopy(name, textPool);
    CGPValue *pair = new CGPValue(name);
    // A null value makes a pair with no strings: GetTopValue then gives null and Write skips it.
    if (value) pair->AddValue(value, textPool);
    AddPair(pair);
    return pair;
}

// The group takes ownership, and Clean deletes the pair. Duplicate names are kept, not merged.
void CGPGroup::AddPair(CGPValue *newPair) { SortObject(newPair, &mPairs, &mInOrderPairs, &mCurrentPair); }

CGPGroup *CGPGroup::AddGroup(const char *name, CTextPool **textPool) {
    if (textPool) name = PoolCopy(name, textPool);
    CGPGroup *group = new CGPGroup(name, this);
    AddGroup(group);
    return group;
}

void CGPGroup::AddGroup(CGPGroup *newGroup) {
    SortObject(newGroup, &mSubGroups, &mInOrderSubGroups, &mCurrentSubGroup);
}

CGPGroup *CGPGroup::FindSubGroup(const char *name) const {
    for (CGPGroup *g = GetSubGroups(); g; g = g->GetNext())
        if (g->GetName() && !K_stricmp(g->GetName(), name)) return g;
    return nullptr;
}

CGPValue *CGPGroup::FindPair(const char *names) const {
    if (!names) return nullptr;
    for (const char *alt = names;;) {
        const char *end = strstr(alt, "||");
        // For "color||colour" the first length is 5 and the next search starts at "colour".
        // Comparing lengths as well stops "col" from matching. An earlier alternative wins even if
        // a later one names an earlier pair.
        size_t length = end ? (size_t)(end - alt) : strlen(alt);
        for (CGPValue *v = GetPairs(); v; v = v->GetNext()) {
            const char *name = v->GetName();
            if (name && strlen(name) == length && !K_stricmpn(name, alt, (int)length)) return v;
        }
        if (!end) return nullptr;
        alt = end + 2;
    }
}

const char *CGPGroup::FindPairValue(const char *names, const char *def) const {
    CGPValue *pair = FindPair(names);
    return pair ? pair->GetTopValue() : def;
}

bool CGPGroup::Parse(const char **dataPtr, CTextPool **textPool, int depth) {
    // Parsing starts at depth 0, so 256 nested levels are accepted and the next one fails.
    if (!textPool || !*textPool || depth > GP_MAX_GROUP_DEPTH) return false;
    for (;;) {
        // The return value can be ignored, since gToken is empty at the end of the text as well.
        GetToken(dataPtr, TokenKind::Key);
        // The end of the text (or an empty key) ends the group: the right end
        // only for the top group.
        if (!gToken[0]) return mParent == nullptr;
        // This also ends the top group successfully, leaving *dataPtr just after the brace and the
        // rest unread.
        if (!strcmp(gToken, "}")) return true;
        // The key must be copied now, because reading the value overwrites gToken.
        const char *key = PoolCopy(gToken, textPool);

        GetToken(dataPtr, TokenKind::Value);
        if (!strcmp(gToken, "{")) {
            // The group is linked in before its contents are read, so a failed parse leaves it
            // owned by the tree and freed with it. Lists below follow the same order.
            CGPGroup *group = new CGPGroup(key, this);
            group->SetWriteable(mWriteable);
            AddGroup(group);
            if (!group->Parse(dataPtr, textPool, depth + 1)) return false;
        } else if (!strcmp(gToken, "[")) {
            CGPValue *list = new CGPValue(key);
            AddPair(list);
            if (!list->Parse(dataPtr, textPool)) return false;
        } else {
            CGPValue *pair = new CGPValue(key);
            pair->AddValue(gToken, textPool);
            AddPair(pair);
        }
    }
}

bool CGPGroup::Write(CTextPool **textPool, int depth) const {
    // The top group is written at depth -1, which drops its name and braces and puts its children
    // at depth 0.
    if (depth >= 0) {
        WriteTabs(textPool, depth);
        WriteName(textPool, mName);
        WriteText(textPool, "\r\n");
        WriteTabs(textPool, depth);
        WriteText(textPool, "{\r\n");
    }
    // Pairs come before sub-groups, each in insertion order, so a mixture of the two in the source
    // text is not reproduced.
    for (CGPValue *v = GetPairs(); v; v = v->GetNext()) v->Write(textPool, depth + 1);
    for (CGPGroup *g = GetSubGroups(); g; g = g->GetNext()) g->Write(textPool, depth + 1);
    if (depth >= 0) {
        WriteTabs(textPool, depth);
        WriteText(textPool, "}\r\n");
    }
    return true;
}

// ---------------------------------------------------------- CGenericParser2

CGenericParser2::~CGenericParser2() { Clean(); }

kboolean CGenericParser2::Parse(const char **dataPtr, bool cleanFirst, bool writeable) {
    if (cleanFirst) Clean();
    if (!mTextPool) mTextPool = new CTextPool(GP_TEXTPOOL_SIZE);
    // mTextPool stays at the head for freeing, while this local position moves. An appending parse
    // continues in the last pool.
    CTextPool *position = mTextPool;
    while (position->GetNext()) position = position->GetNext();

    mWriteable = writeable;
    // Has to follow Clean, which resets the group's flag; sub-groups take theirs from the parent
    // as they are parsed.
    mTopLevel.SetWriteable(writeable);
    return mTopLevel.Parse(dataPtr, &position) ? ktrue : kfalse;
}

void CGenericParser2::Clean() {
    // The tree goes before the pools, so no object is left pointing at freed text.
    mTopLevel.Clean();
    CleanTextPool(mTextPool);
    mTextPool = nullptr;
}

kboolean CGenericParser2::Write(CTextPool *textPool) const {
    // Only the local copy of the pointer moves as pools are added; the caller still holds its
    // first pool and finds the rest through GetNext.
    if (textPool) mTopLevel.Write(&textPool, -1);
    return ktrue;
}

// --------------------------------------------------------- handle interface

namespace {
// All handle types are void pointers, so the compiler cannot catch a group handle passed where a
// value is expected.
CGenericParser2 *AsParser(TGenericParser2 h) { return static_cast<CGenericParser2 *>(h); }
CGPGroup *AsGroup(TGPGroup h) { return static_cast<CGPGroup *>(h); }
CGPValue *AsValue(TGPValue h) { return static_cast<CGPValue *>(h); }
}  // namespace

TGenericParser2 GP_Parse(const char **dataPtr, bool cleanFirst, bool writeable) {
    CGenericParser2 *parser = new CGenericParser2;
    // The caller owns the parser and frees it with GP_Delete. On failure the partial tree is
    // discarded, but *dataPtr has still advanced.
    if (parser->Parse(dataPtr, cleanFirst, writeable)) return parser;
    delete parser;
    return nullptr;
}

void GP_Clean(TGenericParser2 GP2) {
    // The parser and its base group handle stay usable; handles to other groups and to pairs
    // dangle.
    if (GP2) AsParser(GP2)->Clean();
}

// Clears the caller's handle, so a repeated call does nothing; other copies of the handle dangle.
void GP_Delete(TGenericParser2 *GP2) {
    if (!GP2 || !*GP2) return;
    delete AsParser(*GP2);
    *GP2 = nullptr;
}

TGPGroup GP_GetBaseParseGroup(TGenericParser2 GP2) {
    return GP2 ? AsParser(GP2)->GetBaseParseGroup() : nullptr;
}

const char *GPG_GetName(TGPGroup GPG) {
    return GPG && AsGroup(GPG)->GetName() ? AsGroup(GPG)->GetName() : "";
}

kboolean GPG_GetName(TGPGroup GPG, char *value, int size) {
    CopyOut(value, size, GPG ? AsGroup(GPG)->GetName() : "");
    return GPG ? ktrue : kfalse;
}

TGPGroup GPG_GetNext(TGPGroup GPG) { return GPG ? AsGroup(GPG)->GetNext() : nullptr; }
TGPGroup GPG_GetInOrderNext(TGPGroup GPG) { return GPG ? AsGroup(GPG)->GetInOrderNext() : nullptr; }
TGPGroup GPG_GetInOrderPrevious(TGPGroup GPG) {
    return GPG ? AsGroup(GPG)->GetInOrderPrevious() : nullptr;
}
// The result points to a CGPValue despite its type, so it belongs with the GPV_ functions.
TGPGroup GPG_GetPairs(TGPGroup GPG) { return GPG ? AsGroup(GPG)->GetPairs() : nullptr; }
TGPGroup GPG_GetInOrderPairs(TGPGroup GPG) { return GPG ? AsGroup(GPG)->GetInOrderPairs() : nullptr; }
TGPGroup GPG_GetSubGroups(TGPGroup GPG) { return GPG ? AsGroup(GPG)->GetSubGroups() : nullptr; }
TGPGroup GPG_GetInOrderSubGroups(TGPGroup GPG) {
    return GPG ? AsGroup(GPG)->GetInOrderSubGroups() : nullptr;
}
TGPGroup GPG_FindSubGroup(TGPGroup GPG, const char *name) {
    return GPG ? AsGroup(GPG)->FindSubGroup(name) : nullptr;
}
TGPValue GPG_FindPair(TGPGroup GPG, const char *key) { return GPG ? AsGroup(GPG)->FindPair(key) : nullptr; }

const char *GPG_FindPairValue(TGPGroup GPG, const char *key, const char *defaultVal) {
    return GPG ? AsGroup(GPG)->FindPairValue(key, defaultVal) : defaultVal;
}

kboolean GPG_FindPairValue(TGPGroup GPG, const char *key, const char *defaultVal, char *value, int size) {
    if (!GPG) {
        CopyOut(value, size, "");
        return kfalse;
    }
    CGPValue *pair = AsGroup(GPG)->FindPair(key);
    // A pair without strings empties the buffer rather than giving the default. The ktrue below
    // says only that the handle was not null, not that the key was found.
    CopyOut(value, size, pair ? pair->GetTopValue() : defaultVal);
    return ktrue;
}

const char *GPV_GetName(TGPValue GPV) {
    return GPV && AsValue(GPV)->GetName() ? AsValue(GPV)->GetName() : "";
}

kboolean GPV_GetName(TGPValue GPV, char *value, int size) {
    CopyOut(value, size, GPV ? AsValue(GPV)->GetName() : "");
    return GPV ? ktrue : kfalse;
}

TGPValue GPV_GetNext(TGPValue GPV) { return GPV ? AsValue(GPV)->GetNext() : nullptr; }
TGPValue GPV_GetInOrderNext(TGPValue GPV) { return GPV ? AsValue(GPV)->GetInOrderNext() : nullptr; }
TGPValue GPV_GetInOrderPrevious(TGPValue GPV) {
    return GPV ? AsValue(GPV)->GetInOrderPrevious() : nullptr;
}
kboolean GPV_IsList(TGPValue GPV) { return GPV ? AsValue(GPV)->IsList() : kfalse; }

// A null handle gives "", but a value with no strings gives null.
const char *GPV_GetTopValue(TGPValue GPV) { return GPV ? AsValue(GPV)->GetTopValue() : ""; }

kboolean GPV_GetTopValue(TGPValue GPV, char *value, int size) {
    CopyOut(value, size, GPV ? AsValue(GPV)->GetTopValue() : "");
    return GPV ? ktrue : kfalse;
}

// Follow the next links here: the first string's in-order link leads straight to the last string.
TGPValue GPV_GetList(TGPValue GPV) { return GPV ? AsValue(GPV)->GetList() : nullptr; }
