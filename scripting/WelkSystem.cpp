// Motion files: loading, playing on entities, note tracks.
#include "scripting/welk.h"

#include "common/common.h"
#include "common/k_math.h"
#include "filesystem/files.h"
#include "scripting/BlockStream.h"
#include "scripting/skarn.h"

#include <cstring>

// Loads recorded motions into a cache keyed by ID and plays them on entities as a chain of linear
// trajectories. Cache finds and reads a file, WELK_Parse checks it, and Play only queues a record
// holding the motion's ID. UpdateEntities has to be called repeatedly after that: it looks the ID
// up again on each pass, lets ApplyWELK start the frame that is due, and deletes finished records.
// Notes leave through ProcessNote to the game, whose callback may re-enter the system, so
// m_updating defers deletions until the pass ends.
CWELKSystem &WELK_System(void) {
    static CWELKSystem system;
    return system;
}

namespace {

// Version 1 has a 12-byte header (tag, version, count) and frames of six 4-byte floats, 24 bytes.
// Version 2 adds two ints to each: 12 + 8 = 20 and 24 + 8 = 32.
const int kHeader1 = 12, kFrame1 = 24, kHeader2 = 20, kFrame2 = 32;

int Now() { return SKARN_Services().Time ? SKARN_Services().Time() : 0; }

// Adds without the undefined overflow of signed ints.
int AddTime(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); }

// Read results are ignored here, so the caller must already have checked that all 12 bytes from
// pos lie inside the image.
void ReadVector(const unsigned char *image, int length, int pos, vec3_t out) {
    for (int i = 0; i < 3; i++) KSB_ReadFloat(image, length, pos + 4 * i, &out[i]);
}

// delta is the movement of one frame and rate the frames per second, so trDelta becomes a speed: 5
// units per frame at 10 fps gives 50 per second. A null delta gives zero speed, whatever the rate.
void SetLerp(trajectory_s *tr, int type, const vec3_t base, const vec3_t delta, int time, float rate) {
    tr->trType = type;
    tr->trTime = time;
    VectorCopy(base, tr->trBase);
    if (delta) VectorScale(delta, rate, tr->trDelta);
    else VectorClear(tr->trDelta);
}

// Freezes the entity where it currently is, not where its trajectory would have ended.
void Stationary(sharedEntity_s *ent) {
    int now = Now();
    SetLerp(&ent->s.pos, TRAJ_STATIONARY, ent->r.currentOrigin, nullptr, now, 0);
    SetLerp(&ent->s.apos, TRAJ_STATIONARY, ent->r.currentAngles, nullptr, now, 0);
}

// Corrects by a single turn: 270 becomes -90, -190 becomes 170, and exactly 180 or -180 stays.
// Input within -540..540 therefore ends up in -180..180.
float FixAngle(float a) {
    if (a > 180.0f) return a - 360.0f;
    if (a < -180.0f) return a + 360.0f;
    return a;
}

}  // namespace

// On false the record may be partly filled, so the caller must discard it, as Cache does.
bool WELK_Parse(const unsigned char *image, int length, CWELK *out) {
    int32_t version;
    if (!image || length < 8 || memcmp(image, "WELK", 4) || !KSB_ReadInt(image, length, 4, &version)) return false;
    out->frames.clear();
    out->notes.clear();
    if (version == 1) {
        float count;
        if (length < kHeader1 || !KSB_ReadFloat(image, length, 8, &count)) return false;
        // The count is compared with what the file holds before it becomes
        // an int, so no float is converted out of range.
        const int room = (length - kHeader1) / kFrame1;
        // Written as negated comparisons so that a NaN count fails too. With 60 bytes, room is (60
        // - 12) / 24 = 2: a count of 2.9 passes and is cut to 2, while 3.0 is refused.
        if (!(count > 0.0f) || !((double)count < (double)room + 1.0)) return false;
        out->numFrames = (int)count;
        out->frameTime = 100;
        out->fps = 10;
        for (int i = 0; i < out->numFrames; i++) {
            welkFrame_s f;
            const int pos = kHeader1 + i * kFrame1;
            ReadVector(image, length, pos, f.translation);
            ReadVector(image, length, pos + 12, f.rotation);
            // Version 1 carries no notes; -1 makes ApplyWELK skip the note loop.
            f.firstNote = -1;
            f.numNotes = 0;
            out->frames.push_back(f);
        }
    } else if (version == 2) {
        int32_t count, frameTime, numNotes;
        if (length < kHeader2) return false;
        KSB_ReadInt(image, length, 8, &count);
        KSB_ReadInt(image, length, 12, &frameTime);
        KSB_ReadInt(image, length, 16, &numNotes);
        if (count <= 0 || frameTime == 0 || numNotes < 0) return false;
        // Dividing the remaining length, rather than multiplying count, keeps a huge count from
        // overflowing; the multiplication on the next line then stays within length.
        if (count > (length - kHeader2) / kFrame2) return false;
        int pos = kHeader2 + count * kFrame2;
        // Each note takes at least its NUL.
        if (numNotes > length - pos) return false;
        for (int i = 0; i < numNotes; i++) {
            // The search is limited to the bytes left, so a last note without its NUL, or a note
            // count larger than the notes present, fails here.
            const void *end = memchr(image + pos, 0, (size_t)(length - pos));
            if (!end) return false;
            int len = (int)((const unsigned char *)end - (image + pos));
            out->notes.emplace_back((const char *)image + pos, (size_t)len);
            pos += len + 1;
        }
        out->numFrames = count;
        out->frameTime = frameTime;
        out->fps = 1000 / frameTime;
        for (int i = 0; i < count; i++) {
            welkFrame_s f;
            const int at = kHeader2 + i * kFrame2;
            ReadVector(image, length, at, f.translation);
            ReadVector(image, length, at + 12, f.rotation);
            KSB_ReadInt(image, length, at + 24, &f.firstNote);
            KSB_ReadInt(image, length, at + 28, &f.numNotes);
            // ApplyWELK indexes notes without a check of its own and relies on this one. The sum
            // is taken in 64 bits so that it cannot wrap. Frames with a negative first note or no
            // notes pass, because playback skips them under the same condition.
            if (f.firstNote >= 0 && f.numNotes > 0 && (int64_t)f.firstNote + f.numNotes > numNotes) return false;
            out->frames.push_back(f);
        }
    } else {
        return false;
    }
    for (welkFrame_s &f : out->frames)
        for (float &a : f.rotation) a = FixAngle(a);
    return true;
}

// Both containers hold raw pointers that the system owns, so each record is deleted by hand.
CWELKSystem::~CWELKSystem() {
    for (auto &entry : m_cache) delete entry.second;
    for (SWELKEntity *p : m_playing) delete p;
}

const CWELK *CWELKSystem::Find(int id) const {
    auto it = m_cache.find(id);
    return it == m_cache.end() ? nullptr : it->second;
}

// A linear, case-sensitive search for the exact name given to Cache. 0 can mean "none" because IDs
// start at 1.
int CWELKSystem::GetID(const char *name) const {
    for (const auto &entry : m_cache)
        if (name && !strcmp(entry.second->name, name)) return entry.first;
    return 0;
}

int CWELKSystem::Cache(const char *fileName, kboolean) {
    if (!fileName) return 0;
    if (int id = GetID(fileName)) return id;
    void *buffer = nullptr;
    int length = FS_ReadFile(fileName, &buffer);
    if (length <= 0 || !buffer) {
        // An empty file may still have handed back a buffer. It is released and the pointer
        // cleared, so that the check after the second read sees only that read's result.
        if (buffer) FS_FreeFile(buffer);
        buffer = nullptr;
        char stripped[1024];
        COM_StripExtension(fileName, stripped, (int)sizeof(stripped));
        // The name is tried as given first, then as a script name: "walk" and "walk.wlk" both lead
        // to "scripts/walk.wlk".
        length = FS_ReadFile(va("scripts/%s.wlk", stripped), &buffer);
    }
    if (length <= 0 || !buffer) {
        if (buffer) FS_FreeFile(buffer);
        Com_Printf("^1Could not open .WLK file '%s'\n", fileName);
        return 0;
    }
    CWELK *welk = new CWELK();
    // A name the record cannot hold whole would never be found again.
    if (strlen(fileName) >= sizeof(welk->name) || !WELK_Parse((const unsigned char *)buffer, length, welk)) {
        Com_Printf("^1cache failed: welk <%s> does not exist or is not a valid welk\n", fileName);
        delete welk;
        FS_FreeFile(buffer);
        return 0;
    }
    FS_FreeFile(buffer);
    // The ID is taken only after parsing succeeded, so failed loads use up no numbers. Unload does
    // not give a number back either.
    welk->id = ++m_lastID;
    K_strncpyz(welk->name, fileName, (int)sizeof(welk->name));
    m_cache[welk->id] = welk;
    return welk->id;
}

// The motion ID is not checked here; an unknown one is reported and dropped by the next matching
// UpdateEntities. Motions already playing on the entity stay queued beside the new one.
int CWELKSystem::Play(int entNum, int motionID, kboolean relative, kboolean clientSide) {
    sharedEntity_s *ent = SKARN_Entity(entNum);
    if (!ent) return 0;
    ent->r.motionActive = 1;
    SWELKEntity *playing = new SWELKEntity();
    playing->entNum = entNum;
    playing->motionID = motionID;
    playing->nextFrameTime = Now();
    playing->frame = 0;
    playing->finished = false;
    playing->relative = relative != kfalse;
    playing->clientSide = clientSide != kfalse;
    // The angles are kept now because ApplyWELK overwrites apos.trBase with every frame, and
    // relative motions must keep turning by the starting direction.
    VectorCopy(ent->s.apos.trBase, playing->startAngles);
    m_playing.push_back(playing);
    return 1;
}

void CWELKSystem::UpdateEntities(kboolean clientSide) {
    // A note-track callback may play, purge or update again: motions are only
    // marked here and removed after the pass.
    if (m_updating) return;
    m_updating = true;
    // The count is fixed before the pass, so a motion started by a note callback waits for the
    // next update.
    const size_t count = m_playing.size();
    for (size_t i = 0; i < count && i < m_playing.size(); i++) {
        // The pointer is copied out because a callback's Play may reallocate the vector; the
        // record itself stays where it is.
        SWELKEntity *playing = m_playing[i];
        if (playing->finished || playing->clientSide != (clientSide != kfalse)) continue;
        const CWELK *welk = Find(playing->motionID);
        if (welk) {
            if (!ApplyWELK(playing, welk)) playing->finished = true;
            continue;
        }
        Com_Printf("^1WELK System Error:\n");
        playing->finished = true;
        if (sharedEntity_s *ent = playing->clientSide ? nullptr : SKARN_Entity(playing->entNum)) Stationary(ent);
    }
    m_updating = false;
    // Closes the gaps in place and keeps the order: A, finished B, C becomes A, C with kept = 2.
    // The order matters because PurgeEnt stops the first match.
    size_t kept = 0;
    for (SWELKEntity *playing : m_playing) {
        if (playing->finished) delete playing;
        else m_playing[kept++] = playing;
    }
    m_playing.resize(kept);
}

// Answers 1 while the motion goes on and 0 when its record should be dropped.
int CWELKSystem::ApplyWELK(SWELKEntity *playing, const CWELK *welk) {
    const int now = Now();
    if (now < playing->nextFrameTime) return 1;
    sharedEntity_s *ent = SKARN_Entity(playing->entNum);
    if (!ent) return 0;
    // Reached only after the last frame's time has run out, so that frame plays in full. Three
    // frames of 100 ms begun at 1000 start at 1000, 1100 and 1200, and the entity stops at 1300.
    if (playing->frame >= welk->numFrames) {
        Stationary(ent);
        ent->r.motionActive = 0;
        return 0;
    }
    const welkFrame_s &frame = welk->frames[(size_t)playing->frame];
    vec3_t move;
    if (playing->relative) {
        vec3_t forward, right, up;
        AngleVectors(playing->startAngles, forward, right, up);
        VectorScale(forward, frame.translation[0], move);
        // The second component counts towards the left, hence the minus sign. With all start
        // angles zero, right is (0, -1, 0), so (1, 2, 3) stays (1, 2, 3), just as in the
        // non-relative case.
        VectorMA(move, -frame.translation[1], right, move);
        VectorMA(move, frame.translation[2], up, move);
    } else {
        VectorCopy(frame.translation, move);
    }
    // Each frame starts from the entity's current origin and angles, so translation and rotation
    // are changes per frame, not absolute positions.
    SetLerp(&ent->s.pos, TRAJ_LINEAR, ent->r.currentOrigin, move, now, (float)welk->fps);
    SetLerp(&ent->s.apos, TRAJ_LINEAR, ent->r.currentAngles, frame.rotation, now, (float)welk->fps);
    if (frame.firstNote >= 0 && frame.numNotes > 0)
        for (int n = frame.firstNote; n < frame.firstNote + frame.numNotes; n++)
            ProcessNote(playing->entNum, welk->notes[(size_t)n].c_str(), playing->clientSide ? ktrue : kfalse);
    playing->frame++;
    // Counted from now rather than from the planned time: a frame due at 1100 but applied at 1150
    // puts the next at 1250. Late updates stretch the motion and skip no frame.
    playing->nextFrameTime = AddTime(now, welk->frameTime);
    // The note callback may have purged the entity's record meanwhile.
    if (sharedEntity_s *still = SKARN_Entity(playing->entNum)) still->motionNextFrameTime = playing->nextFrameTime;
    return 1;
}

void CWELKSystem::ProcessNote(int entNum, const char *note, kboolean clientSide) {
    if (!note) return;
    char token[WELK_NOTE_MAX];
    int len = 0;
    for (const char *p = note;; p++) {
        // The closing NUL is a separator too, so the last piece is sent before the loop ends.
        // "step", a newline and "land" give two calls; separators in a row give none.
        if ((signed char)*p < 32) {
            if (len && !clientSide && SKARN_Services().NotetrackCallback) {
                token[len] = 0;
                SKARN_Services().NotetrackCallback(entNum, token);
            }
            len = 0;
            if (!*p) break;
        } else if (len < (int)sizeof(token) - 1) {
            token[len++] = *p;
        }
    }
}

int CWELKSystem::PurgeEnt(int entNum, kboolean clientSide) {
    for (size_t i = 0; i < m_playing.size(); i++) {
        SWELKEntity *playing = m_playing[i];
        if (playing->finished || playing->entNum != entNum || playing->clientSide != (clientSide != kfalse)) continue;
        if (sharedEntity_s *ent = playing->clientSide ? nullptr : SKARN_Entity(entNum)) Stationary(ent);
        // During a pass UpdateEntities is still walking the vector and may be using this very
        // record, so it is only marked. Marked records are skipped above, so a second purge
        // reaches the entity's next motion.
        if (m_updating) {
            playing->finished = true;
        } else {
            delete playing;
            m_playing.erase(m_playing.begin() + (long)i);
        }
        return 1;
    }
    Com_Printf("^1Purge failed:  Entity <%i> not found\n", entNum);
    return 0;
}

void CWELKSystem::ListEnts() const {}

int CWELKSystem::PurgeEnt(const char *) { return 0; }

// Motions playing this file hold only its ID; their next update finds nothing and ends them.
int CWELKSystem::Unload(int id) {
    auto it = m_cache.find(id);
    if (it == m_cache.end()) return 0;
    delete it->second;
    m_cache.erase(it);
    return 1;
}

kboolean CWELKSystem::Clean(kboolean) {
    for (auto &entry : m_cache) delete entry.second;
    m_cache.clear();
    return ktrue;
}

// The cache is emptied before numbering restarts, so no cached file can share an ID with a new
// one.
int CWELKSystem::Restart() {
    Clean(kfalse);
    m_lastID = 0;
    return 1;
}

void CWELKSystem::List() const {
    Com_Printf("^2\n--Cached WELK files--\n");
    Com_Printf("^2ID   FILE\n");
    for (const auto &entry : m_cache) Com_Printf("^2%2i - %s\n", entry.first, entry.second->name);
    Com_Printf("^2\nFiles: %i\n", (int)m_cache.size());
}

void CWELKSystem::List(int id) const {
    const CWELK *welk = Find(id);
    if (!welk) {
        Com_Printf("^3WELK not found: id <%d>\n", id);
        return;
    }
    Com_Printf("^2File: %s\n", welk->name);
    Com_Printf("^2ID: %i\n", welk->id);
    Com_Printf("^2Entries: %i\n\n", welk->numFrames);
    Com_Printf("^2MOVE                 ROTATE\n");
    // Rotations appear as normalised at load, so a 270 in the file prints as -90.
    for (const welkFrame_s &f : welk->frames)
        Com_Printf("^2%6.2f %6.2f %6.2f   %6.2f %6.2f %6.2f\n", f.translation[0], f.translation[1], f.translation[2],
                   f.rotation[0], f.rotation[1], f.rotation[2]);
}
