// The scripting instance's saved state over a chunk store of the test's own
// (the server's save slots store and supply nothing): the chunk order, a
// state that loads back, and every refusal of the load.
#include "tests/scripting/engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One saved record as the instance wrote it. Records stay in write order, so the tests can check
// position and size as well as content.
struct Chunk {
    std::string tag;
    std::string bytes;
};

// The table entries are lambdas without captures, so they reach the chunks through this static. It
// outlives a test, which is why SetUp clears it.
std::vector<Chunk> &Store() {
    static std::vector<Chunk> store;
    return store;
}
// Index of the chunk the next read is compared with. It moves only on a read that succeeds, so a
// refused read leaves it in place, and it must go back to 0 before the chunks are loaded again.
size_t g_next;

// The high byte comes first, so 0x534B4152 gives "SKAR".
std::string TagName(unsigned int tag) {
    return {(char)(tag >> 24), (char)(tag >> 16), (char)(tag >> 8), (char)tag};
}

// A read gives the next chunk only when its tag and size are the ones asked.
interface_export_s StoreTable() {
    interface_export_s table = *fakeworld::Table();
    table.I_WriteSaveData = [](unsigned int tag, const void *data, int length) {
        // A length of 0 still adds a chunk, with empty bytes and without touching data. An empty
        // table therefore shows up in the order as "SQTB:0".
        Store().push_back({TagName(tag), length > 0 ? std::string((const char *)data, (size_t)length) : ""});
        return 1;
    };
    table.I_ReadSaveData = [](unsigned int tag, void *data, int length) {
        if (g_next >= Store().size()) return 0;
        const Chunk &c = Store()[g_next];
        if (c.tag != TagName(tag) || c.bytes.size() != (size_t)length) return 0;
        if (length > 0) memcpy(data, c.bytes.data(), (size_t)length);
        g_next++;
        return 1;
    };
    return table;
}

class SavedState : public ScriptEngine {
protected:
    void SetUp() override {
        ScriptEngine::SetUp();
        Store().clear();
        g_next = 0;
        // The table is a member and is filled before Create, so the address handed over stays
        // valid until TearDown deletes the instance.
        table = StoreTable();
        saved = SKARN_Instance::Create(&table);
    }
    void TearDown() override {
        saved->Delete();
        ScriptEngine::TearDown();
    }

public:  // for the edits of the refusal table
    std::vector<std::string> Tags() const {
        std::vector<std::string> tags;
        for (const Chunk &c : Store()) tags.push_back(c.tag + ":" + std::to_string(c.bytes.size()));
        return tags;
    }
    // Gives a reference into the store, so an edit changes what the next load reads. With several
    // chunks of one tag it is the first that is returned.
    Chunk &Find(const std::string &tag) {
        for (Chunk &c : Store())
            if (c.tag == tag) return c;
        ADD_FAILURE() << "no chunk " << tag;
        return Store().front();
    }
    static std::string Int(int value) { return std::string((const char *)&value, 4); }
    interface_export_s table;
    SKARN_Instance *saved = nullptr;
};

TEST_F(SavedState, SignalsSaveAndLoadBack) {
    saved->Signal("Stop");
    saved->Signal("Go");
    ASSERT_EQ(saved->Save(), 1);
    // "Go" comes before "Stop" although it was signalled later. Each name is stored with its NUL:
    // 2 + 1 = 3 bytes and 4 + 1 = 5.
    EXPECT_EQ(Tags(), std::vector<std::string>({"SKAR:8", "KSIG:4", "SIG#:4", "SIGN:3", "SIG#:4", "SIGN:5", "#SEQ:4",
                                                "SQTB:0", "#SQR:4", "KEND:8"}));
    // The explicit length 3 takes the literal's NUL into the expected string.
    EXPECT_EQ(Store()[3].bytes, std::string("Go", 3));
    // Signalled after the save, so the load has to drop it and not merge the saved names into the
    // current ones.
    saved->Signal("Other");
    ASSERT_EQ(saved->Load(), 1);
    // Reads advance only on an exact match, so reaching the end proves that every chunk was asked
    // for in the order it was written.
    EXPECT_EQ(g_next, Store().size());
    EXPECT_TRUE(saved->CheckSignal("Go"));
    EXPECT_TRUE(saved->CheckSignal("Stop"));
    EXPECT_FALSE(saved->CheckSignal("Other"));
    EXPECT_TRUE(w().prints.empty());
}

// Scopes cannot save themselves, so a state that has any is not saved: the
// IDs go out as one table and the save stops there.
TEST_F(SavedState, ScopesFailTheSave) {
    const int a = saved->GetSequence()->GetID();
    const int b = saved->GetSequence()->GetID();
    EXPECT_EQ(saved->Save(), 0);
    // Two scopes give 2 x 4 = 8 bytes of IDs. Neither the sequencer count nor the closing chunk
    // follows.
    EXPECT_EQ(Tags(), std::vector<std::string>({"SKAR:8", "KSIG:4", "#SEQ:4", "SQTB:8"}));
    EXPECT_EQ(Find("SQTB").bytes, Int(a) + Int(b));
    ASSERT_EQ(saved->LoadSequence(), 1);
    // The two scopes from above plus the one LoadSequence adds. That one uses up an ID as well, so
    // the next is b + 2.
    EXPECT_EQ(saved->GetNumSequences(), 3);
    EXPECT_EQ(saved->GetNextID(), b + 2);
}

TEST_F(SavedState, LoadRefusals) {
    struct Case {
        const char *what;
        void (*edit)(SavedState *);
        const char *message;
        int sequences, sequencers;  // listed after the failed load
    } cases[] = {
        {"nothing supplied", [](SavedState *) { Store().clear(); },
         "save game data contains outdated SKARN version information!\n", 0, 0},
        {"other version",
         [](SavedState *t) {
             // A double keeps the chunk at its 8 bytes, so the read succeeds and it is the value
             // that gets refused.
             double v = 1.32;
             t->Find("SKAR").bytes = std::string((const char *)&v, 8);
         },
         "save game data contains outdated SKARN version information!\n", 0, 0},
        {"signal name of 1024 characters",
         [](SavedState *t) {
             // Length and name are changed together. Otherwise the store would refuse the read for
             // its size and the limit would not be tested.
             t->Find("SIG#").bytes = Int(1025);
             t->Find("SIGN").bytes = std::string(1025, 'a');
         },
         "failed to load signals from save game!\n", 0, 0},
        {"signal length 0", [](SavedState *t) { t->Find("SIG#").bytes = Int(0); },
         "failed to load signals from save game!\n", 0, 0},
        {"negative scope count", [](SavedState *t) { t->Find("#SEQ").bytes = Int(-1); },
         "failed to load sequences from save game!\n", 0, 0},
        {"a scope",
         [](SavedState *t) {
             // The count and the one-entry table agree, so both can be read and the refusal comes
             // from the scope itself.
             t->Find("#SEQ").bytes = Int(1);
             t->Find("SQTB").bytes = Int(5);
         },
         "failed to load sequences from save game!\n", 1, 0},
        {"a sequencer", [](SavedState *t) { t->Find("#SQR").bytes = Int(1); },
         "failed to load sequencers from save game!\n", 0, 1},
    };
    saved->Signal("Go");
    ASSERT_EQ(saved->Save(), 1);
    const std::vector<Chunk> good = Store();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Edits work on the store in place, so each case starts again from the unedited copy.
        Store() = good;
        g_next = 0;
        w().prints.clear();
        c.edit(this);
        // A load that fails must still have cleared the signals set before it.
        saved->Signal("Before");
        EXPECT_EQ(saved->Load(), 0);
        EXPECT_EQ(w().prints.tagged(), std::string("1:") + c.message);
        EXPECT_FALSE(saved->CheckSignal("Before"));
        // The counts do not add up over the cases: the scope left by one case is gone after the
        // next load, which expects 0 scopes and 1 sequencer.
        EXPECT_EQ(saved->GetNumSequences(), c.sequences);
        EXPECT_EQ(saved->GetNumSequencers(), c.sequencers);
    }
    // The last case leaves a sequencer listed, so the instance is emptied before TearDown deletes
    // it.
    saved->Free();
}

}  // namespace
