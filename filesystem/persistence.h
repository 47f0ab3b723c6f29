// The persistent data store: a process-wide registry of named slots through
// which one piece of code hands a memory block to a later caller by name.
//
// Threading: one thread. The store lives in static memory, so it survives
// level changes and hunk clears. It never copies or frees a block: the storer
// hands ownership to whoever loads the name.
#pragma once

#include "common/k_shared.h"

#define MAX_PERSISTENT_DATA_STORES 16
#define PERSISTENT_NAME_CHARS 64  // at most 63 characters of a name are kept

// Parks data and size under name (cut to 63 characters) in the first free
// slot. All slots taken: prints a warning and returns kfalse. A null data
// pointer is stored as a free slot.
kboolean PD_Store(const char *name, void *data, uint32_t size);

// Takes the block stored under name (case-insensitive) out of the store and
// frees its slot; writes its size to size when given. Only occupied slots
// match, so several blocks stored under one name come back in slot order.
// Unknown name: null, size left as it was.
void *PD_Load(const char *name, uint32_t *size);
