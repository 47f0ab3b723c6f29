// The generic text parser: reads and writes a brace-structured text format of
// named groups, key-value pairs and bracketed value lists.
//
//   key       value to the end of the line
//   "a key"   "a quoted value"
//   group
//   {
//       list
//       [
//       first
//       second
//       ]
//   }
//
// Threading: one thread; every parser shares one static token buffer.
// Memory: a parser owns its tree (ordinary heap objects) and a chain of text
// pools (zone memory, TAG_TEXTPOOL) holding every parsed string. Names and
// values stay valid until the parser is cleaned or destroyed. Objects added
// through the class interface without a pool keep pointers to the caller's
// strings, which the caller keeps alive.
// Nothing here raises errors or prints.
#pragma once

#include "common/k_shared.h"

// Size of the first pool of a parser; added pools take the size of the pool
// they follow.
#define GP_TEXTPOOL_SIZE 10240

// Groups nested deeper than this below the group parsing starts at fail the
// parse, so hostile text cannot exhaust the stack of the recursive reader,
// writer and destructors. (Our own bound; well-formed files nest a few levels.)
#define GP_MAX_GROUP_DEPTH 256

// One link of a chain of character pools.
class CTextPool {
public:
    explicit CTextPool(int size = GP_TEXTPOOL_SIZE);
    ~CTextPool();
    CTextPool(const CTextPool &) = delete;
    CTextPool &operator=(const CTextPool &) = delete;

    CTextPool *GetNext() const { return mNext; }
    void SetNext(CTextPool *next) { mNext = next; }
    char *GetBuffer() const { return mPool; }
    int GetSize() const { return mSize; }
    int GetUsed() const { return mUsed; }

    // Copies text into the pool and returns the copy. With addNULL clear the
    // next text continues the same run of characters (the writer builds one
    // continuous text per pool this way). When the text does not fit: null
    // without a pool position; with one, a new pool of the same size is linked
    // after *poolPos, *poolPos moves to it and the text goes there (null when
    // it does not fit an empty pool either). The last byte is never taken.
    char *AllocText(const char *text, bool addNULL = true, CTextPool **poolPos = nullptr);

private:
    char *mPool;
    CTextPool *mNext;
    int mSize;
    int mUsed;
};

// Frees pool and every pool linked after it.
void CleanTextPool(CTextPool *pool);

// Base of every tree object; a plain CGPObject is one value string of a list.
class CGPObject {
public:
    explicit CGPObject(const char *initName) : mName(initName) {}
    virtual ~CGPObject() = default;
    CGPObject(const CGPObject &) = delete;
    CGPObject &operator=(const CGPObject &) = delete;

    const char *GetName() const { return mName; }

    CGPObject *GetNext() const { return mNext; }
    void SetNext(CGPObject *next) { mNext = next; }
    CGPObject *GetInOrderNext() const { return mInOrderNext; }
    void SetInOrderNext(CGPObject *next) { mInOrderNext = next; }
    CGPObject *GetInOrderPrevious() const { return mInOrderPrevious; }
    void SetInOrderPrevious(CGPObject *previous) { mInOrderPrevious = previous; }

protected:
    const char *mName;  // not owned: a text pool or caller memory

private:
    CGPObject *mNext = nullptr;  // insertion order
    CGPObject *mInOrderNext = nullptr;
    CGPObject *mInOrderPrevious = nullptr;
};

// A named value holding a list of value strings.
class CGPValue : public CGPObject {
public:
    explicit CGPValue(const char *initName, const char *initValue = nullptr);
    ~CGPValue() override;

    CGPValue *GetNext() const { return static_cast<CGPValue *>(CGPObject::GetNext()); }
    CGPValue *GetInOrderNext() const { return static_cast<CGPValue *>(CGPObject::GetInOrderNext()); }
    CGPValue *GetInOrderPrevious() const {
        return static_cast<CGPValue *>(CGPObject::GetInOrderPrevious());
    }

    CGPValue *Duplicate(CTextPool **textPool = nullptr) const;
    kboolean IsList() const;              // more than one string
    const char *GetTopValue() const;      // first string, null when none
    CGPObject *GetList() const { return mList; }
    void AddValue(const char *newValue, CTextPool **textPool = nullptr);

    // Reads the list elements after "[" up to "]"; false at the end of the
    // text before "]".
    bool Parse(const char **dataPtr, CTextPool **textPool);
    bool Write(CTextPool **textPool, int depth) const;

private:
    // First string; the first string's in-order-next link holds the tail.
    CGPObject *mList = nullptr;
};

// A named group of pairs and sub-groups.
class CGPGroup : public CGPObject {
public:
    explicit CGPGroup(const char *initName = "Top Level", CGPGroup *initParent = nullptr);
    ~CGPGroup() override;

    CGPGroup *GetNext() const { return static_cast<CGPGroup *>(CGPObject::GetNext()); }
    CGPGroup *GetInOrderNext() const { return static_cast<CGPGroup *>(CGPObject::GetInOrderNext()); }
    CGPGroup *GetInOrderPrevious() const {
        return static_cast<CGPGroup *>(CGPObject::GetInOrderPrevious());
    }

    int GetNumSubGroups() const;
    int GetNumPairs() const;
    CGPGroup *GetParent() const { return mParent; }
    CGPGroup *GetSubGroups() const { return static_cast<CGPGroup *>(mSubGroups); }
    CGPGroup *GetInOrderSubGroups() const { return static_cast<CGPGroup *>(mInOrderSubGroups); }
    CGPValue *GetPairs() const { return static_cast<CGPValue *>(mPairs); }
    CGPValue *GetInOrderPairs() const { return static_cast<CGPValue *>(mInOrderPairs); }
    bool GetWriteable() const { return mWriteable; }
    void SetWriteable(bool writeable) { mWriteable = writeable; }

    void Clean();
    CGPGroup *Duplicate(CTextPool **textPool = nullptr, CGPGroup *initParent = nullptr) const;

    // Appends object to the insertion list (*unsortedList, tail *lastObject)
    // and places it in the sorted list (*sortedList) after every object whose
    // name compares equal or lower (case-insensitive).
    static void SortObject(CGPObject *object, CGPObject **unsortedList, CGPObject **sortedList,
                           CGPObject **lastObject);

    CGPValue *AddPair(const char *name, const char *value, CTextPool **textPool = nullptr);
    void AddPair(CGPValue *newPair);
    CGPGroup *AddGroup(const char *name, CTextPool **textPool = nullptr);
    void AddGroup(CGPGroup *newGroup);

    // First sub-group (insertion order) named name, case-insensitive.
    CGPGroup *FindSubGroup(const char *name) const;
    // names: alternatives separated by "||", tried in order; the first pair
    // (insertion order) whose whole name matches one, case-insensitive.
    CGPValue *FindPair(const char *names) const;
    // First string of the pair found (null when it has none), else def.
    const char *FindPairValue(const char *names, const char *def) const;

    // Reads entries up to "}" (or, for the top group, the end of the text).
    // depth: how far this group lies below the group parsing started at.
    bool Parse(const char **dataPtr, CTextPool **textPool, int depth = 0);
    bool Write(CTextPool **textPool, int depth) const;

private:
    CGPObject *mPairs = nullptr, *mInOrderPairs = nullptr, *mCurrentPair = nullptr;
    CGPObject *mSubGroups = nullptr, *mInOrderSubGroups = nullptr, *mCurrentSubGroup = nullptr;
    CGPGroup *mParent;
    bool mWriteable = false;  // recorded while parsing; nothing reads it
};

// A parser: the top group "Top Level" and the pool chain its strings live in.
class CGenericParser2 {
public:
    CGenericParser2() = default;
    ~CGenericParser2();
    CGenericParser2(const CGenericParser2 &) = delete;
    CGenericParser2 &operator=(const CGenericParser2 &) = delete;

    // Parses the text at *dataPtr into the top group and advances *dataPtr.
    // Without cleanFirst, text parsed into a parser that already holds a tree
    // is appended to it. False when a group or list is left open; the part
    // read so far stays.
    kboolean Parse(const char **dataPtr, bool cleanFirst = true, bool writeable = false);
    void Clean();
    // Appends the tree as text to the pools from *textPool on (the top group
    // has no header or braces). Returns ktrue.
    kboolean Write(CTextPool *textPool) const;

    CGPGroup *GetBaseParseGroup() { return &mTopLevel; }

private:
    CGPGroup mTopLevel;  // first member: a parser's address is its top group's
    CTextPool *mTextPool = nullptr;
    bool mWriteable = false;
};

// ---- handle interface: every function accepts a null handle ----
typedef void *TGenericParser2;
typedef void *TGPGroup;
typedef void *TGPValue;

// A new parser holding the parsed tree, or null when the text fails to parse.
// cleanFirst has no effect on a new parser.
TGenericParser2 GP_Parse(const char **dataPtr, bool cleanFirst, bool writeable);
void GP_Clean(TGenericParser2 GP2);
void GP_Delete(TGenericParser2 *GP2);
TGPGroup GP_GetBaseParseGroup(TGenericParser2 GP2);

// The buffer forms take the buffer's size (an addition to the usual buffer
// argument, so no copy can overrun it): they copy at most size - 1
// characters and always terminate. For a null handle they empty the buffer
// and return kfalse (GPG_FindPairValue too; its pointer form gives the default).
const char *GPG_GetName(TGPGroup GPG);
kboolean GPG_GetName(TGPGroup GPG, char *value, int size);
TGPGroup GPG_GetNext(TGPGroup GPG);
TGPGroup GPG_GetInOrderNext(TGPGroup GPG);
TGPGroup GPG_GetInOrderPrevious(TGPGroup GPG);
TGPGroup GPG_GetPairs(TGPGroup GPG);
TGPGroup GPG_GetInOrderPairs(TGPGroup GPG);
TGPGroup GPG_GetSubGroups(TGPGroup GPG);
TGPGroup GPG_GetInOrderSubGroups(TGPGroup GPG);
TGPGroup GPG_FindSubGroup(TGPGroup GPG, const char *name);
TGPValue GPG_FindPair(TGPGroup GPG, const char *key);
const char *GPG_FindPairValue(TGPGroup GPG, const char *key, const char *defaultVal);
kboolean GPG_FindPairValue(TGPGroup GPG, const char *key, const char *defaultVal, char *value,
                           int size);

const char *GPV_GetName(TGPValue GPV);
kboolean GPV_GetName(TGPValue GPV, char *value, int size);
TGPValue GPV_GetNext(TGPValue GPV);
TGPValue GPV_GetInOrderNext(TGPValue GPV);
TGPValue GPV_GetInOrderPrevious(TGPValue GPV);
kboolean GPV_IsList(TGPValue GPV);
const char *GPV_GetTopValue(TGPValue GPV);
kboolean GPV_GetTopValue(TGPValue GPV, char *value, int size);
TGPValue GPV_GetList(TGPValue GPV);
