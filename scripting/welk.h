// Entity motion files: recorded movement and note tracks played on server
// entities. One system object, theWELKSystem; the side flag is kfalse for
// the server's entities.
//
// Threading: one thread.
#pragma once

#include "common/k_shared.h"

class CWELKSystem {
public:
    // Unloads every cached motion file; ktrue.
    kboolean Clean(kboolean clientSide);
    // Advances every playing entity whose next frame time has come.
    void UpdateEntities(kboolean clientSide);
    // The id of the cached motion file of that name (loaded when needed); 0 on failure.
    int Cache(const char *fileName, kboolean clientSide);
    void Play(int entNum, int motionID, kboolean relative, kboolean clientSide);
    // Stops playback on the entity and forgets it.
    void PurgeEnt(int entNum, kboolean clientSide);
    // Hands each non-empty piece of a note (split at control characters) to
    // the game module's note-track callback.
    void ProcessNote(int entNum, const char *note, kboolean clientSide);
};

extern CWELKSystem theWELKSystem;
