// Task manager commands and the rules that turn block members into values
// (literals, game lookups, random numbers and model tags).
#include "scripting/TaskManager.h"

#include "common/common.h"
#include "scripting/Instance.h"
#include "scripting/Interface.h"
#include "scripting/Sequencer.h"
#include "scripting/skarn_core.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Gives -1 when GetMember has no member at that index, so callers can compare or switch on the
// result without a null test of their own.
int MemberType(const CBlock *block, int index) {
    const CBlockMember *m = block->GetMember(index);
    return m ? m->GetID() : -1;
}

// A member's own float, for the bounds of a random and the type of a get.
bool RawFloat(const CBlock *block, int index, float *out) {
    const CBlockMember *m = block->GetMember(index);
    return m && m->GetFloat(out);
}

// Null stands for a missing member. The get rules test for it before they use the name.
const char *RawText(const CBlock *block, int index) {
    const CBlockMember *m = block->GetMember(index);
    return m ? m->GetText() : nullptr;
}

}  // namespace

// The line is built in a fixed buffer and vsnprintf cuts what does not fit. The finished text then
// goes out through "%s", so a percent sign that came from a script argument is printed as it is
// and not read as a second format.
void CTaskManager::Debug(CTask *task, const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    (void)task;
    Callbacks()->I_DPrintf(PRINT_LEVEL_DEBUG, "%s", text);
}

// ---- argument rules ----

int CTaskManager::GetFloat(const CBlock *block, int *index, float *value) {
    // Reads one number at *index, either a literal or an expression that yields one. On success
    // *index stands behind everything used: one member for a literal, three for a get or a random.
    // On failure *index may already have moved, as the get case steps on before its type test and
    // lookup, so a caller that gets 0 should give up the command.
    const interface_export_s *ie = Callbacks();
    const CBlockMember *m = block->GetMember(*index);
    int type = m ? m->GetID() : -1;
    if (type == MEMBER_GET) {
        // A get takes three members: the marker at *index, the wanted type as a float, then the
        // name. Type and name are read raw, so neither can itself be a get or a random.
        float want;
        const char *name = RawText(block, *index + 2);
        if (!RawFloat(block, *index + 1, &want) || !name) return 0;
        *index += 3;
        if ((int)want != MEMBER_FLOAT) {
            ie->I_DPrintf(PRINT_LEVEL_ERROR, "Get() call tried to return a non-FLOAT parameter!\n");
            return 0;
        }
        return ie->I_GetFloat(m_ownerID, MEMBER_FLOAT, name, value) ? 1 : 0;
    }
    if (type == MEMBER_RANDOM) {
        // The bounds are raw floats too, so a random cannot be nested in another one. Each call
        // draws a new number; Wait has its own handling because it reads the same member in many
        // updates.
        float lo, hi;
        if (!RawFloat(block, *index + 1, &lo) || !RawFloat(block, *index + 2, &hi)) return 0;
        *index += 3;
        *value = ie->I_Random(lo, hi);
        return 1;
    }
    // A tag yields a position, which has no single float value, so it is refused here and *index
    // stays on the tag.
    if (type == MEMBER_TAG) {
        ie->I_DPrintf(PRINT_LEVEL_WARNING, "Invalid use of \"tag\" inline.  Not a valid replacement for type FLOAT\n");
        return 0;
    }
    // An int literal is widened to float. When GetInt or GetFloat refuses the member, control
    // falls to the warning at the end, the same as for a member of an unsuitable type.
    if (type == MEMBER_INT) {
        int n;
        if (m->GetInt(&n)) {
            *value = (float)n;
            (*index)++;
            return 1;
        }
    } else if (type == MEMBER_FLOAT) {
        if (m->GetFloat(value)) {
            (*index)++;
            return 1;
        }
    }
    ie->I_DPrintf(PRINT_LEVEL_WARNING, "Unexpected value; expected type FLOAT\n");
    return 0;
}

// Turns whatever stands at *index into text. Converted values and get answers are written to
// arg->text, while a string or identifier literal is returned as a pointer to the member's own
// text. *text is therefore good only as long as both arg and the block are, and two arguments
// needed at once must each have their own arg.
int CTaskManager::Get(const CBlock *block, int *index, skarnArg_s *arg, const char **text) {
    const interface_export_s *ie = Callbacks();
    const CBlockMember *m = block->GetMember(*index);
    int type = m ? m->GetID() : -1;
    switch (type) {
    case MEMBER_GET: {
        float wantF;
        const char *name = RawText(block, *index + 2);
        if (!RawFloat(block, *index + 1, &wantF) || !name) return 0;
        *index += 3;
        int want = (int)wantF;
        bool answered;
        // The wanted type picks the callback, and numbers are then written out as text: a float
        // answer of 5 becomes "5.000000", and a vector answer becomes three such numbers separated
        // by spaces.
        if (want == MEMBER_FLOAT) {
            float f = 0;
            answered = ie->I_GetFloat(m_ownerID, MEMBER_FLOAT, name, &f) != 0;
            if (answered) Com_sprintf(arg->text, SKARN_CONVERT_MAX, "%f", f);
        } else if (want == MEMBER_VECTOR) {
            vec3_t v = {0, 0, 0};
            answered = ie->I_GetVector(m_ownerID, MEMBER_VECTOR, name, v) != 0;
            if (answered) Com_sprintf(arg->text, SKARN_CONVERT_MAX, "%f %f %f", v[0], v[1], v[2]);
        } else if (want == MEMBER_STRING) {
            char *answer = nullptr;
            answered = ie->I_GetString(m_ownerID, MEMBER_STRING, name, &answer) != 0;
            // The answer lives in the shared block until the next callback:
            // it is copied, so a second argument cannot overwrite it.
            if (answered) K_strncpyz(arg->text, answer ? answer : "", (int)sizeof(arg->text));
        } else {
            ie->I_DPrintf(PRINT_LEVEL_ERROR, "Get() call tried to return an unknown type!\n");
            return 0;
        }
        // A lookup that found nothing is told apart from an empty answer: a null string from a
        // successful I_GetString becomes "" above and still counts as success.
        if (!answered) {
            ie->I_DPrintf(PRINT_LEVEL_ERROR, "Get() parameter \"%s\" could not be found!\n", name);
            return 0;
        }
        *text = arg->text;
        return 1;
    }
    case MEMBER_TAG: {
        vec3_t v = {0, 0, 0};
        // TagPosition calls Get again for the tag's name, so the two are mutually recursive. Every
        // level uses up members of the block and has its own name buffer, so arg is not touched
        // until the position is known.
        if (!TagPosition(block, index, v, false)) return 0;
        Com_sprintf(arg->text, SKARN_CONVERT_MAX, "%f %f %f", v[0], v[1], v[2]);
        *text = arg->text;
        return 1;
    }
    case MEMBER_RANDOM:
    case MEMBER_INT:
    // Numbers take the float rule first, so an int loses its whole-number look: a literal 3
    // becomes 3.0f and then "3.000000". Code that receives the text has to accept that form.
    case MEMBER_FLOAT: {
        float value;
        if (!GetFloat(block, index, &value)) return 0;
        Com_sprintf(arg->text, SKARN_CONVERT_MAX, "%f", value);
        *text = arg->text;
        return 1;
    }
    case MEMBER_VECTOR: {
        vec3_t v;
        if (!GetVector(block, index, v)) return 0;
        Com_sprintf(arg->text, SKARN_CONVERT_MAX, "%f %f %f", v[0], v[1], v[2]);
        *text = arg->text;
        return 1;
    }
    // No copy is made for literal text, so nothing is cut to the size of arg. m cannot be null
    // here, because a missing member has type -1.
    case MEMBER_STRING:
    case MEMBER_IDENTIFIER:
        (*index)++;
        *text = m->GetText();
        return 1;
    }
    ie->I_DPrintf(PRINT_LEVEL_WARNING, "Unexpected value; expected type STRING\n");
    return 0;
}

// Reads a get, a random, a tag or a literal vector. A missing member or a literal that is no
// vector fails without a message and without moving *index; Move depends on this to test for
// optional angles. After a failure some components of value may already be written, so it must not
// be used.
int CTaskManager::GetVector(const CBlock *block, int *index, vec3_t value) {
    const interface_export_s *ie = Callbacks();
    const CBlockMember *m = block->GetMember(*index);
    if (!m) return 0;
    switch (m->GetID()) {
    case MEMBER_GET: {
        float want;
        const char *name = RawText(block, *index + 2);
        if (!RawFloat(block, *index + 1, &want) || !name) return 0;
        *index += 3;
        if ((int)want != MEMBER_VECTOR)
            ie->I_DPrintf(PRINT_LEVEL_ERROR, "Get() call tried to return a non-VECTOR parameter!\n");
        return ie->I_GetVector(m_ownerID, (int)want, name, value) ? 1 : 0;
    }
    case MEMBER_RANDOM: {
        float lo, hi;
        if (!RawFloat(block, *index + 1, &lo) || !RawFloat(block, *index + 2, &hi)) return 0;
        *index += 3;
        // Each component is a separate draw between the same two bounds, so the three values
        // normally differ.
        for (int i = 0; i < 3; i++) value[i] = ie->I_Random(lo, hi);
        return 1;
    }
    case MEMBER_TAG: return TagPosition(block, index, value, true);
    }
    // A literal vector is a marker member whose float equals MEMBER_VECTOR, followed by three
    // components. The test is on that stored float, not on the member's ID.
    float marker;
    if (!m->GetFloat(&marker) || (int)marker != MEMBER_VECTOR) return 0;
    // The components go through the float rule, so each may be a get or a random. With the marker
    // at 0, plain numbers take members 1 to 3 and *index ends at 4; if the second is a random it
    // takes members 2 to 4, the third is at 5, and *index ends at 6. Counting in the local i keeps
    // *index unmoved if a component fails.
    int i = *index + 1;
    for (int c = 0; c < 3; c++)
        if (!GetFloat(block, &i, &value[c])) return 0;
    *index = i;
    return 1;
}

int CTaskManager::TagPosition(const CBlock *block, int *index, vec3_t out, bool forVector) {
    (*index)++;
    // With the marker skipped, the name follows and then the lookup type. For a tag at 0 with two
    // literals, *index goes 0, 1, 2, 3. The name may point into nameArg, so it is used only before
    // this function returns.
    skarnArg_s nameArg;
    const char *name;
    float lookup;
    if (!Get(block, index, &nameArg, &name) || !GetFloat(block, index, &lookup)) return 0;
    if (Callbacks()->I_GetTag(m_ownerID, name, (int)lookup, out)) return 1;
    // forVector changes only the wording of the error, not the lookup or the result.
    if (forVector) Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find tag \"%s\" for ent %i!\n", name, m_ownerID);
    else Callbacks()->I_DPrintf(PRINT_LEVEL_ERROR, "Unable to find tag \"%s\"!\n", name);
    return 0;
}

// ---- commands ----

int CTaskManager::Execute(CTask *task, bool *finished) {
    // The cases here and the IDs in SKARN_IsCommand must stay the same set: RunNext refuses a
    // block that the list lacks, and an ID missing here would get -1 and do nothing. Only the two
    // waits write *finished; for the other commands it keeps the true that RunNext put there.
    switch (task->GetBlock()->GetBlockID()) {
    case BLOCK_SOUND:
    case BLOCK_SET:
    case BLOCK_PLAY: TwoTexts(task); break;
    case BLOCK_MOVE: Move(task); break;
    case BLOCK_ROTATE: Rotate(task); break;
    case BLOCK_CAMERA: Camera(task); break;
    case BLOCK_DECLARE: DeclareVariable(task); break;
    case BLOCK_WAIT: Wait(task, finished); break;
    case BLOCK_WAITSIGNAL: WaitSignal(task, finished); break;
    case BLOCK_PRINT:
    case BLOCK_USE:
    case BLOCK_KILL:
    case BLOCK_REMOVE:
    case BLOCK_FREE:
    case BLOCK_SIGNAL: OneName(task); break;
    default: return -1;
    }
    return 0;
}

// Sound, set and play: two texts, each in its own buffer.
void CTaskManager::TwoTexts(CTask *task) {
    const CBlock *block = task->GetBlock();
    int i = 0;
    // Two buffers are needed because both texts are in use at the same time in the log line and in
    // the callback.
    skarnArg_s a1, a2;
    const char *first, *second;
    if (!Get(block, &i, &a1, &first) || !Get(block, &i, &a2, &second)) return;
    const interface_export_s *ie = Callbacks();
    const int stamp = (int)task->GetTimeStamp();
    switch (block->GetBlockID()) {
    case BLOCK_SOUND:
        Debug(task, "%4d sound(\"%s\", \"%s\"); [%d]", m_ownerID, first, second, stamp);
        // The callback takes the two texts in the opposite order to the script. The task is
        // completed here only if I_PlaySound returns nonzero; otherwise it stays open in its group
        // until its ID is reported through Completed.
        if (ie->I_PlaySound(task->GetID(), m_ownerID, second, first)) Completed(task->GetID());
        break;
    case BLOCK_SET:
        Debug(task, "%4d set( \"%s\", \"%s\" ); [%d]", m_ownerID, first, second, stamp);
        // Set and play hand over the task ID and do not call Completed here, so a group holding
        // the task stays unfinished until that ID is reported.
        ie->I_Set(task->GetID(), m_ownerID, first, second);
        break;
    case BLOCK_PLAY:
        Debug(task, "%4d play( \"%s\", \"%s\" ); [%d]", m_ownerID, first, second, stamp);
        ie->I_Play(task->GetID(), m_ownerID, first, second);
        break;
    }
}

void CTaskManager::Move(CTask *task) {
    const CBlock *block = task->GetBlock();
    int i = 0;
    vec3_t pos, angles;
    float duration;
    if (!GetVector(block, &i, pos)) return;
    // The angles are optional. For a move with a literal position and a literal duration, the
    // position takes members 0 to 3, the test for a vector at member 4 fails without moving i, and
    // the duration is then read from that same member 4.
    bool withAngles = GetVector(block, &i, angles) != 0;
    if (!GetFloat(block, &i, &duration)) return;
    if (withAngles)
        Debug(task, "%4d move( <%f %f %f>, <%f %f %f>, %f ); [%d]", m_ownerID, pos[0], pos[1], pos[2], angles[0],
              angles[1], angles[2], duration, (int)task->GetTimeStamp());
    else
        Debug(task, "%4d move( <%f %f %f>, %f ); [%d]", m_ownerID, pos[0], pos[1], pos[2], duration,
              (int)task->GetTimeStamp());
    // Null tells the callback that the script gave no angles; the angles array holds nothing
    // usable in that case. The task ID goes along, as the move is not marked complete here.
    Callbacks()->I_Lerp2Pos(task->GetID(), m_ownerID, pos, withAngles ? angles : nullptr, duration);
}

void CTaskManager::Rotate(CTask *task) {
    const CBlock *block = task->GetBlock();
    int i = 0;
    vec3_t angles;
    float duration;
    // The tag case is taken out only for its error text: GetVector would make the same lookup but
    // name the entity in the message.
    if (MemberType(block, 0) == MEMBER_TAG) {
        if (!TagPosition(block, &i, angles, false)) return;
    } else if (!GetVector(block, &i, angles)) {
        return;
    }
    if (!GetFloat(block, &i, &duration)) return;
    // The log shows whole units only, so a duration of 1500.7 is printed as 1500, while the
    // callback gets the full float.
    Debug(task, "%4d rotate( <%f,%f,%f>, %d); [%d]", m_ownerID, angles[0], angles[1], angles[2], (int)duration,
          (int)task->GetTimeStamp());
    Callbacks()->I_Lerp2Angles(task->GetID(), m_ownerID, angles, duration);
}

void CTaskManager::DeclareVariable(CTask *task) {
    const CBlock *block = task->GetBlock();
    int i = 0;
    float type;
    skarnArg_s a;
    const char *name;
    // The type number comes before the name and is read by the float rule, then cut to an int. If
    // either argument fails, nothing is declared and the task is not completed.
    if (!GetFloat(block, &i, &type) || !Get(block, &i, &a, &name)) return;
    Debug(task, "%4d declare( %d, \"%s\" ); [%d]", m_ownerID, (int)type, name, (int)task->GetTimeStamp());
    Callbacks()->I_DeclareVariable((int)type, name);
    Completed(task->GetID());
}

void CTaskManager::OneName(CTask *task) {
    const CBlock *block = task->GetBlock();
    int i = 0;
    skarnArg_s a;
    const char *name;
    if (!Get(block, &i, &a, &name)) return;
    const interface_export_s *ie = Callbacks();
    const int id = block->GetBlockID();
    // The log formats sit in a table because the six commands differ only in that text and in the
    // callback. Each ID needs a row here for its log line and a case below for its action.
    static const struct {
        int id;
        const char *line;
    } lines[] = {
        {BLOCK_PRINT, "%4d print(\"%s\"); [%d]"},    {BLOCK_USE, "%4d use( \"%s\" ); [%d]"},
        {BLOCK_KILL, "%4d kill( \"%s\" ); [%d]"},    {BLOCK_REMOVE, "%4d remove(\"%s\"); [%d]"},
        {BLOCK_FREE, "%4d free( \"%s\" ); [%d]"},    {BLOCK_SIGNAL, "%4d signal( \"%s\" ); [%d]"},
    };
    for (const auto &l : lines)
        if (l.id == id) Callbacks()->I_DPrintf(PRINT_LEVEL_DEBUG, l.line, m_ownerID, name, (int)task->GetTimeStamp());
    switch (id) {
    // The text is passed as an argument to "%s", so percent signs in a script's message are shown
    // literally.
    case BLOCK_PRINT: ie->I_CenterPrint("%s", name); break;
    case BLOCK_USE: ie->I_Use(m_ownerID, name); break;
    case BLOCK_KILL: ie->I_Kill(m_ownerID, name); break;
    case BLOCK_REMOVE: ie->I_Remove(m_ownerID, name); break;
    case BLOCK_FREE: ie->I_FreeVariable(name); break;
    // Signals are kept by the script instance, not by this task manager. WaitSignal reaches the
    // instance by the same call, so the name raised here is the one it looks for.
    case BLOCK_SIGNAL: m_owner->GetOwner()->Signal(name); break;
    }
    // None of these six has a running phase to wait for, so the task counts as done in its group
    // at once.
    Completed(task->GetID());
}

void CTaskManager::Camera(CTask *task) {
    const CBlock *block = task->GetBlock();
    const interface_export_s *ie = Callbacks();
    int i = 0, stamp = (int)task->GetTimeStamp();
    float subtype;
    // The first member selects the camera action and decides how many members follow and of which
    // kind. Each rule moves i, so the reads in a case must keep the order in which the script
    // gives the arguments.
    if (!GetFloat(block, &i, &subtype)) return;
    vec3_t a, b;
    float f1, f2, f3;
    skarnArg_s arg;
    const char *name;
    switch ((int)subtype) {
    case CAMERA_PAN:
        if (!GetVector(block, &i, a) || !GetVector(block, &i, b) || !GetFloat(block, &i, &f1)) return;
        Debug(task, "%4d camera( PAN, <%f %f %f>, <%f %f %f>, %f); [%d]", m_ownerID, a[0], a[1], a[2], b[0], b[1],
              b[2], f1, stamp);
        ie->I_CameraPan(a, b, f1);
        break;
    case CAMERA_ZOOM:
        if (!GetFloat(block, &i, &f1) || !GetFloat(block, &i, &f2)) return;
        Debug(task, "%4d camera( ZOOM, %f, %f); [%d]", m_ownerID, f1, f2, stamp);
        ie->I_CameraZoom(f1, f2);
        break;
    case CAMERA_MOVE:
        if (!GetVector(block, &i, a) || !GetFloat(block, &i, &f1)) return;
        Debug(task, "%4d camera( MOVE, <%f %f %f>, %f); [%d]", m_ownerID, a[0], a[1], a[2], f1, stamp);
        ie->I_CameraMove(a, f1);
        break;
    case CAMERA_FADE:
        // The short-circuit order matters: vector, float, vector, float, float. The reads are
        // chained so that the first failure stops the rest and no unset value reaches the
        // callback.
        if (!GetVector(block, &i, a) || !GetFloat(block, &i, &f1) || !GetVector(block, &i, b) ||
            !GetFloat(block, &i, &f2) || !GetFloat(block, &i, &f3))
            return;
        Debug(task, "%4d camera( FADE, <%f %f %f>, %f, <%f %f %f>, %f, %f); [%d]", m_ownerID, a[0], a[1], a[2], f1,
              b[0], b[1], b[2], f2, f3, stamp);
        ie->I_CameraFade(a[0], a[1], a[2], f1, b[0], b[1], b[2], f2, f3);
        break;
    case CAMERA_PATH:
        if (!Get(block, &i, &arg, &name)) return;
        Debug(task, "%4d camera( PATH, \"%s\"); [%d]", m_ownerID, name, stamp);
        ie->I_CameraPath(name);
        break;
    case CAMERA_ENABLE:
        Debug(task, "%4d camera( ENABLE ); [%d]", m_ownerID, stamp);
        ie->I_CameraEnable();
        break;
    case CAMERA_DISABLE:
        Debug(task, "%4d camera( DISABLE ); [%d]", m_ownerID, stamp);
        ie->I_CameraDisable();
        break;
    case CAMERA_SHAKE:
        if (!GetFloat(block, &i, &f1) || !GetFloat(block, &i, &f2)) return;
        // The duration is printed as the float it is (the callback takes it
        // whole milliseconds).
        Debug(task, "%4d camera( SHAKE, %f, %f ); [%d]", m_ownerID, f1, f2, stamp);
        ie->I_CameraShake(f1, (int)f2);
        break;
    case CAMERA_ROLL:
        if (!GetFloat(block, &i, &f1) || !GetFloat(block, &i, &f2)) return;
        Debug(task, "%4d camera( ROLL, %f, %f); [%d]", m_ownerID, f1, f2, stamp);
        ie->I_CameraRoll(f1, f2);
        break;
    case CAMERA_TRACK:
    case CAMERA_FOLLOW: {
        if (!Get(block, &i, &arg, &name) || !GetFloat(block, &i, &f1) || !GetFloat(block, &i, &f2)) return;
        // Track and follow take the same arguments and differ only in the log word and in which
        // callback is picked.
        bool track = (int)subtype == CAMERA_TRACK;
        Debug(task, "%4d camera( %s, \"%s\", %f, %f); [%d]", m_ownerID, track ? "TRACK" : "FOLLOW", name, f1, f2,
              stamp);
        (track ? ie->I_CameraTrack : ie->I_CameraFollow)(name, f1, f2);
        break;
    }
    case CAMERA_DISTANCE:
        if (!GetFloat(block, &i, &f1) || !GetFloat(block, &i, &f2)) return;
        Debug(task, "%4d camera( DISTANCE, %f, %f); [%d]", m_ownerID, f1, f2, stamp);
        ie->I_CameraDistance(f1, f2);
        break;
    }
    // Reached by each case that read its arguments, and also by an unknown subtype, which does
    // nothing else. Completion comes right after the callback returns, so a group does not wait
    // for a pan or fade to play out.
    Completed(task->GetID());
}

void CTaskManager::Wait(CTask *task, bool *finished) {
    *finished = false;
    // A wait is polled: while *finished is false, RunNext puts the task back and this runs again
    // in a later update. As *finished starts false, an argument that cannot be read also leaves
    // the wait in place to be tried again.
    CBlock *block = task->GetBlock();
    const interface_export_s *ie = Callbacks();
    const int now = Time();
    // True only while the time still equals the stamp RunNext set on the first run, so the log
    // line is not repeated on every poll.
    const bool startedNow = task->GetTimeStamp() == (uint32_t)now;
    int i = 0;
    if (MemberType(block, 0) == MEMBER_STRING) {
        skarnArg_s arg;
        const char *name;
        if (!Get(block, &i, &arg, &name)) return;
        if (startedNow) Debug(task, "%4d wait(\"%s\"); [%d]", m_ownerID, name, (int)task->GetTimeStamp());
        // The group is looked up anew on each poll, and its counts are read as they stand then. A
        // group without members is finished at once, since 0 completed equals 0 members.
        CTaskGroup *group = GetTaskGroup(name);
        if (!group) return;
        *finished = group->Finished();
        return;
    }
    float duration;
    CBlockMember *random = MemberType(block, 0) == MEMBER_RANDOM ? block->GetMember(0) : nullptr;
    if (random) {
        // Member 0 holds the unrolled marker until a duration is drawn; the
        // drawn duration stays for this pass of the block.
        float lo, hi;
        // A random duration bypasses GetFloat, which would draw a new number on every poll and so
        // move the end of the wait each time.
        if (!random->GetFloat(&duration) || !RawFloat(block, 1, &lo) || !RawFloat(block, 2, &hi)) return;
        // For a random between 1000 and 2000, the first run might draw 1400 and store it over the
        // marker in member 0; later polls then read 1400 and skip the draw.
        if (duration == KSB_RANDOM_UNROLLED) {
            duration = ie->I_Random(lo, hi);
            random->SetData(&duration, 4);
        }
    } else if (!GetFloat(block, &i, &duration)) {
        return;
    }
    // The end test below is strict: a wait of 1000 stamped at 5000 is still open at 6000 and over
    // at 6001. A wait of 0 therefore never ends in the run that stamped it.
    if (startedNow) Debug(task, "%4d wait( %d ); [%d]", m_ownerID, (int)duration, (int)task->GetTimeStamp());
    *finished = (float)now > (float)task->GetTimeStamp() + duration;
    // Putting the marker back lets a loop that runs this block again draw a fresh duration.
    if (*finished && random) {
        float unrolled = KSB_RANDOM_UNROLLED;
        random->SetData(&unrolled, 4);
    }
}

void CTaskManager::WaitSignal(CTask *task, bool *finished) {
    *finished = false;
    int i = 0;
    skarnArg_s arg;
    const char *name;
    if (!Get(task->GetBlock(), &i, &arg, &name)) return;
    if (task->GetTimeStamp() == (uint32_t)Time())
        Debug(task, "%4d waitsignal(\"%s\"); [%d]", m_ownerID, name, (int)task->GetTimeStamp());
    // The name is checked on each poll until the instance reports it.
    SKARN_Instance *instance = m_owner->GetOwner();
    // The signal is cleared by the wait it ends, so a later wait for the same name is not ended by
    // it again.
    if (instance->CheckSignal(name)) {
        *finished = true;
        instance->ClearSignal(name);
    }
}
