// An array the bot library owns: its block and the number of records in it,
// kept together so that one call replaces or releases both.
//
// Threading: one thread.
// Memory: the block is a zone or hunk block of the library's memory
// (lib_local.h); Free releases a zone block and forgets a hunk block. The
// array keeps no capacity of its own: an array filled up to a fixed maximum
// has a block larger than `count` records, and `count` is what its users
// index against.
// An all-zero value is the empty array, so a record holding arrays may be
// cleared with memset or zero-initialised as a global.
#pragma once

#include <cstddef>
#include <type_traits>

#include "botlib/base/lib_local.h"

template <typename T> struct LibArray {
    T *data;    // null for an empty array
    int count;  // records in use

    // Element access; the index is the caller's to check against `count`.
    T &operator[](int i) const { return data[i]; }

    // Releases the block and empties the array.
    void Free() {
        if (data) FreeMemory(data);
        data = nullptr;
        count = 0;
    }

    // Releases the block held and takes over `block` with `n` records in use;
    // a null block leaves the array empty.
    void Replace(T *block, int n) {
        Free();
        data = block;
        count = block ? n : 0;
    }

    // Releases the block held and takes over the other array's, which is left
    // empty.
    void Replace(LibArray &other) {
        if (&other == this) return;
        Replace(other.data, other.count);
        other.data = nullptr;
        other.count = 0;
    }

    // Replaces the block held with a cleared zone block of room for
    // `capacity` records plus `extra` bytes, with `n` in use; 0, leaving the
    // array empty, when the library has no memory for it.
    int Allocate(size_t capacity, int n, size_t extra = 0) {
        Free();
        data = (T *)GetClearedMemory(capacity * sizeof(T) + extra);
        if (!data) return 0;
        count = n;
        return 1;
    }
};

static_assert(std::is_trivial_v<LibArray<int>>, "an all-zero array is the empty one");
