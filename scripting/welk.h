// Entity motion files ("scripts/<name>.wlk"): recorded movement and note
// tracks played on game entities. One system object, WELK_System(), for
// the whole process; the side flag is kfalse for the server's entities (the
// only side on this server).
//
// File layout (little-endian, no padding; read field by field with every
// count checked against the file length before it is used):
//   version 1: "WELK", int32 1, float32 frame count, frames of 24 bytes
//              (translation, rotation in degrees); 100 ms per frame.
//   version 2: "WELK", int32 2, int32 frame count, int32 frame time (ms),
//              int32 note count, frames of 32 bytes (translation, rotation,
//              int32 first note or -1, int32 note count), then the notes,
//              each ended by a NUL.
// Each frame becomes a linear trajectory of the entity's position and angles
// lasting one frame time; a frame's notes go to the game's note-track
// export, split at control bytes (any byte below 32 read as signed, so 0x80
// and above separate too).
// Threading: one thread. Prints go to Com_Printf.
#pragma once

#include "common/k_shared.h"

#include <map>
#include <string>
#include <vector>

#define WELK_NAME_MAX 64     // names longer than 63 characters are refused
#define WELK_NOTE_MAX 1024   // longer note tokens are cut
#define TRAJ_STATIONARY 0
#define TRAJ_LINEAR 2

struct welkFrame_s {
    vec3_t translation;
    vec3_t rotation;  // degrees, normalised to -180..180 once at load
    int firstNote;    // -1 none
    int numNotes;
};

// A cached motion file.
struct CWELK {
    int id;
    char name[WELK_NAME_MAX];
    int numFrames;
    int frameTime;  // ms
    int fps;        // 1000 / frameTime, whole numbers
    std::vector<welkFrame_s> frames;
    std::vector<std::string> notes;
};

// A motion being played.
struct SWELKEntity {
    int entNum;
    int motionID;
    int nextFrameTime;  // server time of the next frame
    int frame;          // next frame to apply
    bool finished;
    bool relative;      // translations turn with the start angles
    bool clientSide;
    vec3_t startAngles;
};

class CWELKSystem {
public:
    ~CWELKSystem();
    // The ID of the motion file of that name (loaded when needed); 0 on failure.
    int Cache(const char *fileName, kboolean clientSide);
    // 1, or 0 when the entity number has no record.
    int Play(int entNum, int motionID, kboolean relative, kboolean clientSide);
    // Advances every playing motion whose next frame time has come.
    void UpdateEntities(kboolean clientSide);
    // Stops the entity's first playing motion; 1, or 0 (printed) when it plays none.
    int PurgeEnt(int entNum, kboolean clientSide);
    // Playing motions are neither listed nor stopped by entity name: ListEnts
    // prints nothing, and PurgeEnt by name stops nothing and answers 0.
    void ListEnts() const;
    int PurgeEnt(const char *entName);
    int Unload(int id);
    // Unloads every cached motion; playing ones stop at their next update.
    kboolean Clean(kboolean clientSide);
    int Restart();
    int GetID(const char *name) const;
    void List() const;
    void List(int id) const;
    // Hands each piece of a note to the game's note-track export.
    void ProcessNote(int entNum, const char *note, kboolean clientSide);

    int NumPlaying() const { return (int)m_playing.size(); }
    const CWELK *Find(int id) const;

private:
    int ApplyWELK(SWELKEntity *playing, const CWELK *welk);
    std::map<int, CWELK *> m_cache;
    int m_lastID = 0;
    std::vector<SWELKEntity *> m_playing;
    bool m_updating = false;
};

// The one motion-file system of the process.
CWELKSystem &WELK_System(void);

// Checks a motion-file image and loads it into the record (ID and name
// left alone); false for an invalid image.
bool WELK_Parse(const unsigned char *image, int length, CWELK *out);
