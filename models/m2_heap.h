// The skeletal vertex scratch heap: one block, handed out front to back and
// reset before each query; every reset advances a stamp so that cached
// vertices can tell the heap was reused since they were built.
#pragma once

#include <cstdint>

class IHeapAllocator {
public:
    virtual ~IHeapAllocator() = default;
    virtual void ResetHeap() = 0;
    // size rounded up to 8 bytes; null unless it is below what remains.
    virtual char *MiniHeapAlloc(int size) = 0;
    uint32_t Stamp() const { return mStamp; }

protected:
    uint32_t mStamp = 1;
};

class CMiniHeap : public IHeapAllocator {
public:
    explicit CMiniHeap(int size);
    ~CMiniHeap() override;
    CMiniHeap(const CMiniHeap &) = delete;
    CMiniHeap &operator=(const CMiniHeap &) = delete;
    void ResetHeap() override;
    char *MiniHeapAlloc(int size) override;

private:
    char *mHeap;
    char *mCurrentHeap;
    int mSize;
};
