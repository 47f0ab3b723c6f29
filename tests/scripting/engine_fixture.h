// A fake world for the script engine: a callback table whose game calls are
// logged as text, a clock the test sets, entity records and names the test
// gives, scripts by name, game values to answer lookups with, and a leak
// check of the scripting zone tags when a test ends.
#pragma once

#include "scripting/Instance.h"
#include "scripting/Sequencer.h"
#include "scripting/TaskManager.h"
#include "scripting/skarn.h"
#include "scripting/skarn_local.h"
#include "tests/scripting/fake_entities.h"
#include "tests/scripting/script_env.h"
#include "tests/support/ksb_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace fakeworld {

// Everything the fake callbacks read or record, held in one value so that SetUp can reset it with
// a single assignment.
struct World {
    // Moves only when a test changes it, so timed tasks finish at exact, repeatable moments.
    int time = 1000;
    std::vector<std::string> calls;   // game actions, in order
    corvane_test::LevelPrints prints;  // the debug prints
    std::map<std::string, int> names;
    std::map<std::string, std::string> scripts;  // name -> image
    std::map<std::string, float> floats;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::array<float, 3>> vectors, tags;
    std::deque<float> randoms;  // drawn in order; when empty, the low bound
    std::vector<int> taskIDs;   // task IDs of lerp, sound and play calls
    char shared[2048];          // string answers, like the game's shared block
};

// The table's callbacks are plain function pointers and can capture nothing, so they reach their
// state through this one static object.
inline World &W() {
    static World world;
    return world;
}

using scripttest::Ent;

inline std::string Vec(const float *v) {
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

// Uses up the caller's va_list, which must not be read again afterwards. Text beyond 4095
// characters is cut.
inline std::string Format(const char *fmt, va_list ap) {
    char text[4096];
    vsnprintf(text, sizeof(text), fmt, ap);
    return text;
}

inline void Call(const std::string &text) { W().calls.push_back(text); }

// Expands its format as a real print would, so script text passed as the format itself would have
// its percent signs interpreted and the log would show it.
inline void CenterPrint(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Call("print " + Format(fmt, ap));
    va_end(ap);
}

// Built on the first call and shared by all later tests; that works because the entries keep their
// state in W(), which is reset, and not in the table. Entries not assigned below stay null from
// the zero initialisation.
inline interface_export_s *Table() {
    static interface_export_s t = [] {
        interface_export_s ie = {};
        // Hands out a pointer into the stored string rather than a copy, so that script must not
        // be replaced while the image is in use. An unknown name gives size 0 and leaves the image
        // pointer alone.
        ie.I_LoadFile = [](const char *name, void **image) -> int {
            auto it = W().scripts.find(name);
            if (it == W().scripts.end()) return 0;
            *image = (void *)it->second.data();
            return (int)it->second.size();
        };
        ie.I_CenterPrint = CenterPrint;
        ie.I_DPrintf = corvane_test::LevelPrints::Record;
        // A null name is looked up as "", because building a std::string from null is undefined.
        ie.I_GetEntityByName = [](const char *name) -> sharedEntity_s * {
            auto it = W().names.find(name ? name : "");
            return it == W().names.end() ? nullptr : Ent(it->second);
        };
        ie.I_GetTime = [] { return W().time; };
        ie.I_GetTimeScale = [] { return 1; };
        // Only records the task and does not complete it; a test that wants the script to go on
        // past it can pass the kept ID to the task manager's Completed.
        ie.I_PlaySound = [](int task, int ent, const char *name, const char *channel) {
            W().taskIDs.push_back(task);
            Call("sound " + std::to_string(ent) + " " + name + " " + channel);
            return 0;
        };
        // The angles are optional and may be null. The log shows them after a slash only when they
        // were given, so the two forms of move can be told apart.
        ie.I_Lerp2Pos = [](int task, int ent, vec3_t origin, vec3_t angles, float duration) {
            W().taskIDs.push_back(task);
            Call("move " + std::to_string(ent) + " " + Vec(origin) + (angles ? " / " + Vec(angles) : std::string()) +
                 " " + std::to_string(duration));
        };
        // Logs nothing, so a test cannot tell from the calls that this was used; the same goes for
        // the start and end lerps below.
        ie.I_Lerp2Origin = [](int, int, vec3_t, float) {};
        ie.I_Lerp2Angles = [](int task, int ent, vec3_t angles, float duration) {
            W().taskIDs.push_back(task);
            Call("rotate " + std::to_string(ent) + " " + Vec(angles) + " " + std::to_string(duration));
        };
        // Answers by tag name alone, whatever entity or lookup kind is asked for. A miss returns 0
        // and leaves out unwritten.
        ie.I_GetTag = [](int, const char *name, int, vec3_t out) {
            auto it = W().tags.find(name);
            if (it == W().tags.end()) return 0;
            for (int i = 0; i < 3; i++) out[i] = it->second[(size_t)i];
            return 1;
        };
        ie.I_Lerp2Start = [](int, int, float) {};
        ie.I_Lerp2End = [](int, int, float) {};
        // The value "now" stands for a set that finishes at once: the task is completed inside the
        // call and 1 is returned. Any other value returns 0 and leaves the task open. The task
        // manager is checked first because an entity may have none.
        ie.I_Set = [](int task, int ent, const char *name, const char *value) {
            Call("set " + std::to_string(ent) + " " + name + "=" + value);
            int done = std::string(value) == "now";
            if (done && SKARN_TaskManager(ent)) SKARN_TaskManager(ent)->Completed(task);
            return done;
        };
        ie.I_Use = [](int ent, const char *name) { Call("use " + std::to_string(ent) + " " + name); };
        ie.I_Kill = [](int ent, const char *name) { Call("kill " + std::to_string(ent) + " " + name); };
        ie.I_Remove = [](int ent, const char *name) { Call("remove " + std::to_string(ent) + " " + name); };
        // Queued numbers are returned as they are, without regard to the bounds, so a test chooses
        // the exact draw. With an empty queue "random 7 9" gives 7.
        ie.I_Random = [](float lo, float) {
            if (W().randoms.empty()) return lo;
            float r = W().randoms.front();
            W().randoms.pop_front();
            return r;
        };
        ie.I_Play = [](int task, int ent, const char *type, const char *name) {
            W().taskIDs.push_back(task);
            Call("play " + std::to_string(ent) + " " + type + " " + name);
            return 0;
        };
        // The camera entries log the bare word, so tests see that a camera call was made but not
        // which one or with what values; only the shake adds its duration.
        ie.I_CameraPan = [](vec3_t, vec3_t, float) { Call("camera"); };
        ie.I_CameraMove = [](vec3_t, float) { Call("camera"); };
        ie.I_CameraZoom = [](float, float) { Call("camera"); };
        ie.I_CameraRoll = [](float, float) { Call("camera"); };
        ie.I_CameraFollow = [](const char *, float, float) { Call("camera"); };
        ie.I_CameraTrack = [](const char *, float, float) { Call("camera"); };
        ie.I_CameraDistance = [](float, float) { Call("camera"); };
        ie.I_CameraFade = [](float, float, float, float, float, float, float, float, float) { Call("camera"); };
        ie.I_CameraPath = [](const char *) { Call("camera"); };
        ie.I_CameraEnable = [] { Call("camera"); };
        ie.I_CameraDisable = [] { Call("camera"); };
        // The duration is an integer here, so a script's 1500.5 is logged as 1500.
        ie.I_CameraShake = [](float, int duration) { Call("camera shake " + std::to_string(duration)); };
        // The two integers are ignored and the name alone picks the answer, so a script asking
        // with a different type number still finds the value. A miss returns 0 and writes nothing.
        ie.I_GetFloat = [](int, int, const char *name, float *value) {
            auto it = W().floats.find(name);
            if (it == W().floats.end()) return 0;
            *value = it->second;
            return 1;
        };
        ie.I_GetVector = [](int, int, const char *name, vec3_t value) {
            auto it = W().vectors.find(name);
            if (it == W().vectors.end()) return 0;
            for (int i = 0; i < 3; i++) value[i] = it->second[(size_t)i];
            return 1;
        };
        // Like the game's block: every answer lands in the same buffer.
        ie.I_GetString = [](int, int, const char *name, char **value) {
            auto it = W().strings.find(name);
            if (it == W().strings.end()) return 0;
            // Each answer overwrites the one before, so the engine has to copy a text before it
            // asks for the next; otherwise "set get 4 \"n1\" get 4 \"n2\"" would log
            // second=second. Answers are cut at 2047 characters.
            snprintf(W().shared, sizeof(W().shared), "%s", it->second.c_str());
            *value = W().shared;
            return 1;
        };
        // Not a fake: conditions in test scripts are decided by LX_Evaluate itself, including its
        // messages about mismatched types.
        ie.I_Evaluate = LX_Evaluate;
        ie.I_DeclareVariable = [](int type, const char *name) {
            Call("declare " + std::to_string(type) + " " + name);
        };
        ie.I_FreeVariable = [](const char *name) { Call(std::string("free ") + name); };
        // Saving and loading report success but keep nothing, and a read leaves the caller's
        // buffer as it was.
        ie.I_WriteSaveData = [](unsigned int, const void *, int) { return 1; };
        ie.I_ReadSaveData = [](unsigned int, void *, int) { return 1; };
        ie.I_LinkEntity = [](int, CSequencer *, CTaskManager *) { return 1; };
        return ie;
    }();
    return &t;
}

}  // namespace fakeworld

// Base for engine tests. A test first calls Entity for a number, which gives it a sequencer and
// task manager, and may then use Run and Update on it; both look the number up in the entity
// tables.
class ScriptEngine : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Scripts entity n (0..1023) under a name.
    void Entity(int n, const std::string &name);
    void Script(const std::string &name, const std::string &description);
    // Runs a described script on entity n; the result of CSequencer::Run.
    int Run(int n, const std::string &description);
    int Update(int n) { return SKARN_TaskManager(n)->Update(); }
    fakeworld::World &w() { return fakeworld::W(); }
    std::vector<std::string> &calls() { return fakeworld::W().calls; }
    // Valid from the end of SetUp until TearDown deletes it, so derived fixtures call the base
    // SetUp before using it.
    SKARN_Instance *instance = nullptr;

private:
    // A list, because Run passes a pointer into the string and later additions must not move
    // earlier images, as a growing vector could.
    std::list<std::string> images_;
    std::vector<int> entities_;
    // Zone totals of TAG_SKARN2 to TAG_SKARN5, in that order, taken before the instance exists.
    int zone_[4] = {};
};

// The order matters: the zone must be ready before it is measured, and the totals are taken before
// Create so that whatever the instance allocates under these tags has to be gone again at the end.
inline void ScriptEngine::SetUp() {
    Com_InitZoneMemory();
    fakeworld::W() = fakeworld::World();
    scripttest::ResetEntities();
    skarnServices_s services = {};
    services.GentityNum = fakeworld::Ent;
    SKARN_SetServices(&services);
    SKARN_SetDebugPrint(corvane_test::LevelPrints::Record);
    zone_[0] = Z_MemSize(TAG_SKARN2);
    zone_[1] = Z_MemSize(TAG_SKARN3);
    zone_[2] = Z_MemSize(TAG_SKARN4);
    zone_[3] = Z_MemSize(TAG_SKARN5);
    instance = SKARN_Instance::Create(fakeworld::Table());
}

// Every sequencer, scope, block and member made during the test is gone.
inline void ScriptEngine::TearDown() {
    // Sequencers go before the instance that made them. Each is found through the entity table, so
    // its entry is cleared only after the delete, which also keeps the table from pointing at a
    // freed object.
    for (int n : entities_) {
        instance->DeleteSequencer(SKARN_Sequencer(n));
        SKARN_SetEntityTables(n, nullptr, nullptr);
    }
    EXPECT_EQ(instance->GetNumSequences(), 0);
    // Deleted before the totals are compared, since memory the instance still held would count as
    // a leak.
    instance->Delete();
    EXPECT_EQ(Z_MemSize(TAG_SKARN2), zone_[0]);
    EXPECT_EQ(Z_MemSize(TAG_SKARN3), zone_[1]);
    EXPECT_EQ(Z_MemSize(TAG_SKARN4), zone_[2]);
    EXPECT_EQ(Z_MemSize(TAG_SKARN5), zone_[3]);
    SKARN_SetServices(nullptr);
    SKARN_SetDebugPrint(nullptr);
}

// Links the number three ways: the entity tables for SKARN_Sequencer and SKARN_TaskManager, the
// name for I_GetEntityByName, and entities_ so that TearDown releases it.
inline void ScriptEngine::Entity(int n, const std::string &name) {
    CSequencer *sequencer = instance->GetSequencer(n);
    SKARN_SetEntityTables(n, sequencer, sequencer->GetTaskManager());
    w().names[name] = n;
    entities_.push_back(n);
}

// Compiles the text now and files it under the exact name that I_LoadFile will be asked for; using
// a name again replaces the earlier image.
inline void ScriptEngine::Script(const std::string &name, const std::string &description) {
    w().scripts[name] = ksbw::Image(description);
}

// The compiled image is stored in images_ first and passed from there, so its bytes outlast this
// call and are still there when a later Update carries the script on.
inline int ScriptEngine::Run(int n, const std::string &description) {
    images_.push_back(ksbw::Image(description));
    const std::string &image = images_.back();
    return SKARN_Sequencer(n)->Run((const byte *)image.data(), (int)image.size());
}
