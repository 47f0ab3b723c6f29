// Bot chat: the chat files, chat states and console queues, matching,
// initial and reply chats and their output, over the in-memory import table.
#include "botlib/aas/aas_world.h"
#include "botlib/ai/ai_chat.h"
#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"
#include "tests/botlib/pc_fixture.h"
#include "tests/support/botfiles_writer.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using pcfix::PcTest;

// Holds client and text of each command a chat sends, in sending order. SetUp empties it, so a
// test can index it from 0.
std::vector<std::pair<int, std::string>> commands;
void RecordCommand(int client, char *command) { commands.push_back({client, command}); }

// Chat set-up is left to each test, because BotSetupChatAI reads the file names and limits from
// library variables that many tests change first. The usual path is then LoadChat,
// BotAllocChatState, BotLoadChatFile for initial chats, a call that builds a message, and
// BotEnterChat or BotGetChatMessage to take it out.
class ChatTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        BotImport().BotClientCommand = RecordCommand;
        commands.clear();
        for (const auto &f : corvane_test::ChatSamples()) pcfix::files["botfiles/" + f.name] = f.text;
        LibVarSet("bot_reloadcharacters", "0");
        // The clock stands still unless a test moves it, which makes the rule about recently used
        // replies repeatable.
        aasworld.time = 100;
        // Set before EA_Setup, since chat output goes out through the elementary actions under the
        // client number of the chat state.
        BotLibGlobals().maxclients = 8;
        EA_Setup();
    }
    // Chat goes first, and the variables and the base fixture's state last. A test may have shut
    // the chat down already, as LoaderErrors does in its loop, so a shutdown with nothing loaded
    // has to work.
    void TearDown() override {
        BotShutdownChatAI();
        EA_Shutdown();
        LibVarDeAllocAll();
        PcTest::TearDown();
    }
    // Call this after changing variables or files, not before. The prints of a normal set-up are
    // dropped so that a test sees just its own. A failed ASSERT here leaves only this helper, not
    // the calling test.
    void LoadChat() {
        ASSERT_EQ(BotSetupChatAI(), 0);
        pcfix::prints.clear();
    }
};

TEST_F(ChatTest, ConsoleQueuePoolAndHandles) {
    // The limit counts for all chat states together: one message for each of two states uses up
    // the pool, so the third message below is refused.
    LibVarSet("max_messages", "2");
    LoadChat();
    int cs = BotAllocChatState(), other = BotAllocChatState();
    ASSERT_EQ(cs, 1);
    ASSERT_EQ(other, 2);
    BotQueueConsoleMessage(cs, 7, (char *)"one");
    BotQueueConsoleMessage(other, 8, (char *)"two");
    BotQueueConsoleMessage(cs, 9, (char *)"three");
    EXPECT_TRUE(pcfix::prints.contains("empty console message heap\n"));
    EXPECT_EQ(BotNumConsoleMessages(cs), 1);
    bot_consolemessage_s cm{};
    const int h = BotNextConsoleMessage(cs, &cm);
    // Message handles are counted per chat state and start at 1.
    EXPECT_EQ(h, 1);
    EXPECT_EQ(BotNextConsoleMessage(cs, &cm), h);  // stays until removed
    EXPECT_STREQ(cm.message, "one");
    EXPECT_EQ(cm.type, 7);
    BotRemoveConsoleMessage(cs, h);
    pcfix::prints.clear();
    BotQueueConsoleMessage(cs, 9, (char *)"three");
    EXPECT_FALSE(pcfix::prints.contains("empty console message heap"));
    // The handle is 2: neither the refused message nor the one queued for the other state used up
    // a number here.
    EXPECT_EQ(BotNextConsoleMessage(cs, &cm), 2);
    EXPECT_STREQ(cm.message, "three");
    // Each round removes the only message and queues a new one, which raises the handle by one.
    // Starting from 2, 8190 rounds lead to 8192, the last value before the count returns to 1.
    for (int i = 0; i < 8190; i++) {
        BotRemoveConsoleMessage(cs, BotNextConsoleMessage(cs, &cm));
        BotQueueConsoleMessage(cs, 0, (char *)"x");
    }
    EXPECT_EQ(BotNextConsoleMessage(cs, &cm), 8192);
    BotRemoveConsoleMessage(cs, 8192);
    BotQueueConsoleMessage(cs, 0, (char *)"wrapped");
    EXPECT_EQ(BotNextConsoleMessage(cs, &cm), 1);
    // The pool of 2 was full with one message per state. Freeing this state gives back its record,
    // so "again" fits next to "wrapped".
    BotFreeChatState(other);  // its message goes back to the pool
    BotQueueConsoleMessage(cs, 0, (char *)"again");
    EXPECT_EQ(BotNumConsoleMessages(cs), 2);
    pcfix::prints.clear();
    BotNumConsoleMessages(33);
    // Handle 2 is in range but its state was freed, so the message differs from the one for 33.
    BotNumConsoleMessages(other);
    EXPECT_TRUE(pcfix::prints.contains("chat state handle 33 out of range\n"));
    EXPECT_TRUE(pcfix::prints.contains("invalid chat state 2\n"));
}

TEST_F(ChatTest, ZeroMaxMessagesGivesOneRecord) {
    // A limit of 0 is raised to one record: the first message fits and the second finds the pool
    // empty.
    LibVarSet("max_messages", "0");
    LoadChat();
    int cs = BotAllocChatState();
    BotQueueConsoleMessage(cs, 0, (char *)"a");
    EXPECT_EQ(BotNumConsoleMessages(cs), 1);
    BotQueueConsoleMessage(cs, 0, (char *)"b");
    EXPECT_TRUE(pcfix::prints.contains("empty console message heap\n"));
}

TEST_F(ChatTest, LoaderErrors) {
    // Here text is the file name that the variable var is set to, not the contents of the file.
    // The contents are written in the loop or come from the samples.
    struct Case {
        const char *var, *text, *message;
    } cases[] = {
        {"synfile", "deep33.c", "more than 32 context levels"},
        {"synfile", "syn1.c", "synonym must have at least two entries"},
        {"synfile", "bad.c", "missing }"},
        {"matchfile", "bad.c", "not allowed to have adjacent variables"},
        {"matchfile", "bad2.c", "not allowed to have adjacent variables"},
        {"matchfile", "bad3.c", "can't have more than 8 match variables"},
        {"rndfile", "bad.c", "chat message too long"},
        {"rchatfile", "empty.c", "no rchats\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.var) + " " + c.message);
        // Drops the variable set by the previous case, so that one bad file is tested at a time.
        // This also removes bot_reloadcharacters, which is why it is set again.
        LibVarDeAllocAll();
        LibVarSet("bot_reloadcharacters", "0");
        // The name bad.c is shared by three loaders, so its contents depend on the case. This one
        // leaves out the closing brace of the context.
        if (!strcmp(c.var, "synfile")) pcfix::files["botfiles/bad.c"] = "1 { [(\"a\", 1), (\"b\", 1)]";
        if (!strcmp(c.var, "matchfile")) pcfix::files["botfiles/bad.c"] = "1 { 0, 1 = (1, 1); }";
        // The number is stored as text between two \x01 bytes, as \x01v12345\x01 with 8
        // characters, so the message comes to 250 + 8 = 258.
        if (!strcmp(c.var, "rndfile")) pcfix::files["botfiles/bad.c"] = "r = { \"" + std::string(250, 'a') + "\", 12345; }";
        // The empty alternative between variables 0 and 1 would let them touch, so it counts as
        // adjacent, just as in bad.c where nothing separates them.
        pcfix::files["botfiles/bad2.c"] = "1 { 0, \"\" | \"a\", 1 = (1, 1); }";
        // Variables are numbered 0 to 7, so 8 is the first one refused.
        pcfix::files["botfiles/bad3.c"] = "1 { 8 = (1, 1); }";
        pcfix::files["botfiles/empty.c"] = "";
        LibVarSet(c.var, c.text);
        pcfix::prints.clear();
        // Set-up returns 0 even though a file was rejected. The failure shows in the message and
        // in the null list of that file, so users of the lists have to expect null.
        EXPECT_EQ(BotSetupChatAI(), 0);
        EXPECT_TRUE(pcfix::prints.contains(c.message));
        if (!strcmp(c.var, "synfile")) {
            EXPECT_EQ(BotChatFiles().synonyms, nullptr);
        } else if (!strcmp(c.var, "matchfile")) {
            EXPECT_EQ(BotChatFiles().matchtemplates, nullptr);
        } else if (!strcmp(c.var, "rndfile")) {
            EXPECT_EQ(BotChatFiles().randomstrings, nullptr);
        }
        BotShutdownChatAI();
    }
    // The counterpart of the first case: this file loads, and the first synonym list carries the
    // expected context value.
    LibVarSet("synfile", "deep32.c");
    pcfix::prints.clear();
    BotSetupChatAI();
    EXPECT_TRUE(pcfix::prints.contains("loaded deep32.c\n"));
    ASSERT_NE(BotChatFiles().synonyms, nullptr);
    EXPECT_EQ(BotChatFiles().synonyms->context, 0x7fffffffu);
}

TEST_F(ChatTest, StoredEscapesAndLongBotNames) {
    LibVarSet("rchatfile", "rchatlong.c");
    LoadChat();
    ASSERT_NE(BotChatFiles().randomstrings, nullptr);
    // the list "self" comes second in file order
    EXPECT_STREQ(BotChatFiles().randomstrings->firstrandomstring->string, "hey \x01v1\x01!");
    // A reference to a random string list is stored as \x01, the letter r, the name and \x01. In
    // these literals the character after \x01 must not be a hexadecimal digit, or the compiler
    // would take it as part of the escape.
    EXPECT_STREQ(BotChatFiles().randomstrings->next->firstrandomstring->string, "x\x01rself\x01");
    ASSERT_NE(BotChatFiles().replychats, nullptr);  // the long key is cut, the file still loads
    // The overlong key keeps 255 characters.
    EXPECT_EQ(strlen(BotChatFiles().replychats->keys->string), 255u);
}

TEST_F(ChatTest, Matching) {
    LoadChat();
    bot_match_s match;
    char buf[64];
    // The last argument is the context. The template here is "hello", variable 0, "!", and the
    // newlines at the end of the line do not prevent the match.
    ASSERT_EQ(BotFindMatch((char *)"hello world!\n\n", &match, 1), 1);
    EXPECT_EQ(match.type, 1);
    EXPECT_EQ(match.subtype, 2);
    BotMatchVariable(&match, 0, buf, sizeof(buf));
    // The variable takes all that stands between the fixed parts, the leading space included.
    EXPECT_STREQ(buf, " world");
    // A size of 4 leaves room for three characters and the terminator.
    BotMatchVariable(&match, 0, buf, 4);
    EXPECT_STREQ(buf, " wo");
    // Without the "!" the last fixed part of the template is missing, so nothing matches.
    EXPECT_EQ(BotFindMatch((char *)"hello world", &match, 1), 0);
    // In context 2 the template is a lone variable, which takes the whole line.
    ASSERT_EQ(BotFindMatch((char *)"anything at all", &match, 2), 1);
    EXPECT_EQ(match.type, 3);
    BotMatchVariable(&match, 0, buf, sizeof(buf));
    EXPECT_STREQ(buf, "anything at all");
    pcfix::prints.clear();
    // Eight is one past the last variable. The buffer is still set to an empty string, so a caller
    // that ignores the message does not read old text.
    BotMatchVariable(&match, 8, buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(pcfix::prints.contains("BotMatchVariable: variable out of range\n"));
    // a stale length past the string's end reads only to its end; size 0 writes nothing
    match.variables[0].offset = 10;
    match.variables[0].length = 1000;
    BotMatchVariable(&match, 0, buf, sizeof(buf));
    // The text is "anything at all", where offset 10 is the "t" of "at", so five characters remain
    // whatever the length says.
    EXPECT_STREQ(buf, "t all");
    // A negative length counts as nothing and gives an empty string.
    match.variables[0].length = -5;
    BotMatchVariable(&match, 0, buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    buf[0] = 'z';
    BotMatchVariable(&match, 0, buf, 0);
    EXPECT_EQ(buf[0], 'z');
}

TEST_F(ChatTest, StringUtilities) {
    EXPECT_EQ(StringContains((char *)"abc", (char *)"", 0), 0);
    EXPECT_EQ(StringContains((char *)"abc", (char *)"abcd", 0), -1);
    // The last argument 0 asks for a search that ignores case. The result is an index, 2 here, or
    // -1 when nothing is found, so 0 means found at the start.
    EXPECT_EQ(StringContains((char *)"xABc", (char *)"bc", 0), 2);
    char t1[] = "say word!";
    // Punctuation ends a word, so "word!" matches while "wordy" below does not.
    EXPECT_NE(StringContainsWord(t1, (char *)"word", 0), nullptr);
    char t2[] = "a wordy";
    EXPECT_EQ(StringContainsWord(t2, (char *)"word", 0), nullptr);
    char t3[] = "x  b";
    // Two spaces before the word hide it from this search. UnifyWhiteSpaces, tested below, turns
    // such runs into one space.
    EXPECT_EQ(StringContainsWord(t3, (char *)"b", 0), nullptr);
    char t4[] = "ab!";  // ends in a separator: the search stops at the end
    EXPECT_EQ(StringContainsWord(t4, (char *)"x", 0), nullptr);
    // The helpers below change the text in place, so they need arrays and not literals.
    char u[] = "  one   two  ";
    UnifyWhiteSpaces(u);
    EXPECT_STREQ(u, "one two");
    char u2[] = "a!b";
    // Punctuation between letters becomes a space too.
    UnifyWhiteSpaces(u2);
    EXPECT_STREQ(u2, "a b");
    char t[] = "a~~b";
    // One tilde is taken out and the one after it kept, so a doubled tilde in a chat file comes
    // out as a single one.
    BotRemoveTildes(t);
    EXPECT_STREQ(t, "a~b");
}

TEST_F(ChatTest, SynonymGrowthStopsAtCapacity) {
    // The first entry of a list replaces the others, so each "s" grows from 1 to 40 characters.
    // The input below has 100 of them, and replacing all would need about 4100 characters.
    pcfix::files["botfiles/syn.c"] = "1 { [(\"" + std::string(40, 'L') + "\", 1), (\"s\", 1)] }";
    LoadChat();
    char text[BOT_CHAT_TEXT_CAPACITY + 16];
    memset(text, 0, sizeof(text));
    std::string in;
    while (in.size() < 200) in += "s ";
    strcpy(text, in.c_str());
    // The 16 bytes past the capacity serve as a guard: a write beyond the limit would change the
    // 0x55 pattern checked at the end.
    memset(text + BOT_CHAT_TEXT_CAPACITY, 0x55, 16);
    BotReplaceSynonyms(text, 1);
    EXPECT_LT(strlen(text), (size_t)BOT_CHAT_TEXT_CAPACITY);
    // Makes sure that replacement did take place and that the text did not stay short just because
    // nothing was done.
    EXPECT_NE(std::string(text).find(std::string(40, 'L')), std::string::npos);
    for (int i = 0; i < 16; i++) EXPECT_EQ((unsigned char)text[BOT_CHAT_TEXT_CAPACITY + i], 0x55);
}

TEST_F(ChatTest, InitialChatsAndCache) {
    LoadChat();
    int a = BotAllocChatState(), b = BotAllocChatState();
    EXPECT_EQ(BotLoadChatFile(a, (char *)"chat.c", (char *)"Sam"), 0);
    EXPECT_TRUE(pcfix::prints.contains("loaded Sam from chat.c\n"));
    // Chat types are found in any case: the file writes "greet".
    EXPECT_EQ(BotNumInitialChats(a, (char *)"GREET"), 2);
    EXPECT_EQ(BotNumInitialChats(a, (char *)"hi"), 1);
    pcfix::prints.clear();
    EXPECT_EQ(BotLoadChatFile(b, (char *)"chat.c", (char *)"Sam"), 0);  // from the cache
    EXPECT_FALSE(pcfix::prints.contains("loaded"));
    // The cache compares names with case, so "sam" is read again although "Sam" is cached, while
    // the chat file itself is searched without regard to case.
    EXPECT_EQ(BotLoadChatFile(b, (char *)"chat.c", (char *)"sam"), 0);  // a second entry
    EXPECT_TRUE(pcfix::prints.contains("loaded sam from chat.c\n"));
    pcfix::prints.clear();
    EXPECT_EQ(BotLoadChatFile(b, (char *)"chat.c", (char *)"nobody"), BOTLIBERR_CANNOTLOADICHAT);
    EXPECT_TRUE(pcfix::prints.contains("couldn't find chat nobody in chat.c\n"));
    EXPECT_TRUE(pcfix::prints.contains("couldn't load chat nobody from chat.c\n"));
    // a cached chat stays with its cache even after the reload rule changes
    LibVarSet("bot_reloadcharacters", "1");
    BotFreeChatState(a);
    a = BotAllocChatState();
    EXPECT_EQ(BotLoadChatFile(a, (char *)"chat.c", (char *)"Sam"), 0);
    // The name has 40 characters and is cut to 31. The 5 is the client that the commands below are
    // sent from.
    BotSetChatName(a, (char *)"0123456789012345678901234567890123456789", 5);
    BotInitialChat(a, (char *)"greet", 0, (char *)"you", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    const int len = BotChatLength(a);
    // Either of the two greet lines may be picked. The length still counts the tilde, which is
    // taken out only when the message is handed over: 10 for "hello you~", 6 for "hi you".
    EXPECT_TRUE(len == 10 || len == 6) << len;  // "hello you~" or "hi you"
    EXPECT_EQ(strlen(BotChatStateFromHandle(a)->name), 31u);
    // Sends the message as a tell to client 3, while the command itself is issued by client 5, the
    // state's own client.
    BotEnterChat(a, 3, CHATSEND_TELL);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 5);
    EXPECT_TRUE(commands[0].second == "tell 3 hello you" || commands[0].second == "tell 3 hi you")
        << commands[0].second;
    // Sending empties the message, so it cannot go out twice.
    EXPECT_EQ(BotChatLength(a), 0);
    // the random string of type "hi" fills in variable 1
    BotInitialChat(a, (char *)"hi", 0, nullptr, (char *)"bob", nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    // With 7 as the last argument the message goes out as a plain say, and the client number 0 is
    // not used in the text.
    BotEnterChat(a, 0, 7);
    ASSERT_EQ(commands.size(), 2u);  // "Sam" also read the chat "sam": its type "hi"
    EXPECT_EQ(commands[1].second, "say hey bob!");
}

TEST_F(ChatTest, InitialChatFromBothCaseChatsAndOutput) {
    LoadChat();
    int a = BotAllocChatState();
    BotSetChatName(a, (char *)"bot", 2);
    // "sam" reads every chat named sam in any case: types greet and hi
    ASSERT_EQ(BotLoadChatFile(a, (char *)"chat.c", (char *)"sam"), 0);
    BotInitialChat(a, (char *)"hi", 0, nullptr, (char *)"bob", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    BotEnterChat(a, 0, 7);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].second, "say hey bob!");
    // The text "hey bob!" has 8 characters, one too many with the terminator, so the "!" is lost.
    char buf[8];
    BotInitialChat(a, (char *)"hi", 0, nullptr, (char *)"bob", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    BotGetChatMessage(a, buf, sizeof(buf));
    EXPECT_STREQ(buf, "hey bob");
    // Taking the message out empties it as well, even when it was cut.
    EXPECT_EQ(BotChatLength(a), 0);
}

TEST_F(ChatTest, ReplyChoice) {
    LoadChat();
    int cs = BotAllocChatState();
    // The name matters for the last checks: the reply with the &name key needs it in the incoming
    // line.
    BotSetChatName(cs, (char *)"bot", 1);
    char buf[256];
    ASSERT_EQ(BotReplyChat(cs, (char *)"hello there", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    EXPECT_STREQ(buf, "second");  // the later of two equal priorities
    // The same line again: "second" was just used and is passed over, so the other reply with
    // priority 5 gets its turn.
    ASSERT_EQ(BotReplyChat(cs, (char *)"hello there", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    EXPECT_STREQ(buf, "first");
    ASSERT_EQ(BotReplyChat(cs, (char *)"hello there", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    EXPECT_STREQ(buf, "low");  // both priority 5 lines were used in the last 20 s
    // All three lines that fit were used at time 100 and the clock has not moved, so no reply is
    // left and the result is 0.
    EXPECT_EQ(BotReplyChat(cs, (char *)"hello there", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    // One second more than the 20 for which a used line is held back, so all of them are free
    // again.
    aasworld.time += 21;
    ASSERT_EQ(BotReplyChat(cs, (char *)"hello", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    EXPECT_STREQ(buf, "second");
    // "!" rejects, "&" requires
    EXPECT_EQ(BotReplyChat(cs, (char *)"bye never", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    ASSERT_EQ(BotReplyChat(cs, (char *)"bye all", 0, 0, (char *)"you", nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    // The file has "bye~~ ", variable 0 and "~". With "you" filled in, the doubled tilde leaves
    // one and the single one at the end disappears.
    EXPECT_STREQ(buf, "bye~ you");
    // The word "hey" alone is not enough: the bot's name "bot" is missing, and &name requires it.
    EXPECT_EQ(BotReplyChat(cs, (char *)"hey you", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    ASSERT_EQ(BotReplyChat(cs, (char *)"hey bot", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    BotGetChatMessage(cs, buf, sizeof(buf));
    EXPECT_STREQ(buf, "named");
}

TEST_F(ChatTest, CallerTextsOverflowAndSelfReference) {
    // Type "t" joins three texts from the caller, and type "s" refers to the sample list "self",
    // whose string refers to itself.
    pcfix::files["botfiles/chat.c"] = "chat \"c\" { type \"t\" { 0, 1, 2; } type \"s\" { self; } }";
    LoadChat();
    int cs = BotAllocChatState();
    ASSERT_EQ(BotLoadChatFile(cs, (char *)"chat.c", (char *)"c"), 0);
    std::string big(200, 'a');
    BotInitialChat(cs, (char *)"t", 0, (char *)big.c_str(), (char *)big.c_str(), (char *)big.c_str(), nullptr,
                   nullptr, nullptr, nullptr, nullptr);
    // The three texts together have 600 characters. The result must stay within 255 but hold at
    // least one whole text of 200.
    EXPECT_LE(BotChatLength(cs), 255);
    EXPECT_GE(BotChatLength(cs), 200);
    pcfix::prints.clear();
    BotInitialChat(cs, (char *)"s", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Each expansion of "self" brings in a new reference to "self", so it would never end by
    // itself. The number of rounds is limited, and the message reports that the limit was reached.
    EXPECT_TRUE(pcfix::prints.contains("too many expansions in chat message\n"));
    EXPECT_LE(BotChatLength(cs), 255);
}

}  // namespace

namespace {

TEST_F(ChatTest, DeveloperCheckReportsInvalidEscapes) {
    // The \x01 byte must be followed by v or r; the z here is neither. The name "missing" is
    // stored as a reference in the regular form.
    pcfix::files["botfiles/chat.c"] = "chat \"c\" { type \"t\" { \"a\x01z\", missing; } }";
    LoadChat();
    // The check runs while the chat file is loaded and only in developer mode, so the flag has to
    // be set before BotLoadChatFile. It is global and is put back before the result is examined.
    BotLibGlobals().developer = 1;
    int cs = BotAllocChatState();
    // An invalid escape is reported but does not stop the load.
    EXPECT_EQ(BotLoadChatFile(cs, (char *)"chat.c", (char *)"c"), 0);
    BotLibGlobals().developer = 0;
    EXPECT_TRUE(pcfix::prints.contains("BotCheckChatMessageIntegrety: message \"a\x01z\x01rmissing\x01\" invalid escape char\n"));
}

}  // namespace

namespace {

// The file is closed before it is removed. One that cannot be opened gives an empty string, so the
// comparison fails with a readable difference.
std::string ReadAndRemove(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    unlink(path.c_str());
    return text.str();
}

// The dumps write the loaded data back in the files' own syntax, newest first
// where the lists keep that order.
TEST_F(ChatTest, DumpsWriteTheDataInFileSyntax) {
    // Adds the key forms that the sample lacks: a required template with variables and
    // alternatives, a list of bot names, and a forbidden gender. The quote inside the answer
    // checks that the dump writes the backslash again.
    pcfix::files["botfiles/rchat.c"] +=
        "[&(0, \" says \" | \" tells \", 1), <\"ann\", \"bob\">, !female] = 4 { \"q\\\"\", greet; }\n";
    LoadChat();
    const std::string path = testing::TempDir() + "chat_dumps.log";
    // Set before Log_Open, which the dumps depend on: they write to the log and not to the prints.
    LibVarSet("log", "1");
    Log_Open(path.c_str());
    ASSERT_NE(Log_FilePointer(), nullptr);
    const int cs = BotAllocChatState();
    ASSERT_EQ(BotLoadChatFile(cs, (char *)"chat.c", (char *)"Sam"), 0);
    BotDumpSynonymList(BotChatFiles().synonyms);
    BotDumpRandomStringList(BotChatFiles().randomstrings);
    BotDumpMatchTemplates(BotChatFiles().matchtemplates);
    BotDumpReplyChat(BotChatFiles().replychats);
    BotDumpInitialChat(BotChatStateFromHandle(cs)->chat);
    // Closes the log before it is read back. The dump after this line must add nothing to the
    // file.
    Log_Shutdown();
    BotDumpReplyChat(BotChatFiles().replychats);  // closed: nothing
    // Synonyms, random strings and match templates come in file order. Replies come newest first,
    // so the one appended above leads, and its keys are reversed too: !female was written last.
    // The same goes for the chat types and their lines. Tildes and escapes appear as written in
    // the file, "bye~~ " for instance.
    EXPECT_EQ(ReadAndRemove(path),
              "1\n{\n\t[(\"hello\", 1), (\"hi\", 1)]\n}\n"
              "2\n{\n\t[(\"good day\", 1), (\"gday\", 0)]\n}\n"
              "greet =\n{\n\t\"hey \", 1, \"!\";\n}\n"
              "self =\n{\n\t\"x\", self;\n}\n"
              "1\n{\n\t\"hello\", 0, \"!\" = (1, 2);\n}\n"
              "2\n{\n\t0 = (3, 4);\n}\n"
              "BotDumpReplyChat:\n"
              "[!female, <\"ann\", \"bob\">, &(0, \" says \" | \" tells \", 1)] = 4\n{\n\t\"q\\\"\", greet;\n}\n"
              "[&name, \"hey\"] = 2\n{\n\t\"named\";\n}\n"
              "[!\"never\", \"bye\"] = 3\n{\n\t\"bye~~ \", 0, \"~\";\n}\n"
              "[\"there\", \"hello\"] = 1\n{\n\t\"low\";\n}\n"
              "[\"hello\"] = 5\n{\n\t\"second\";\n}\n"
              "[\"hello\"] = 5\n{\n\t\"first\";\n}\n"
              "{\n\ttype \"hi\"\n\t{\n\t\tgreet;\n\t}\n"
              "\ttype \"greet\"\n\t{\n\t\t\"hi \", 0;\n\t\t\"hello \", 0, \"~\";\n\t}\n}\n");
}

TEST_F(ChatTest, ReplyChatKeysPrintAsTheFileWritesThem) {
    LoadChat();
    ASSERT_NE(BotChatFiles().replychats, nullptr);
    // The head of the list is the last reply in the file, the one that needs the bot's name.
    BotPrintReplyChatKeys(BotChatFiles().replychats);
    // The whole key line arrives as one print, with the priority and the opening brace, and not
    // piece by piece.
    ASSERT_EQ(pcfix::prints.size(), 1u);
    EXPECT_EQ(pcfix::prints[0].level, BOTPRINT_MESSAGE);
    EXPECT_EQ(pcfix::prints[0].text, "[&name, \"hey\"] = 2\n{\n");
}

}  // namespace

namespace {

// Counts the hunk blocks taken since the last reset, for the test below.
int hunkBlocks;
// Passes the request on to the base fixture's allocator, so memory is handled as in the other
// tests.
void *CountedHunkAlloc(int size) {
    hunkBlocks++;
    return pcfix::HunkAlloc(size);
}

// The synonym, random string and initial chat files are measured first and
// then built in one block each; a file that fails takes no memory at all.
TEST_F(ChatTest, TwoPassLoadersTakeOneBlockAndNothingOnFailure) {
    BotImport().HunkAlloc = CountedHunkAlloc;
    // Both files are absent so that their loaders take no blocks and the count holds just the
    // three named in Case.
    LibVarSet("matchfile", "absent.c");
    LibVarSet("rchatfile", "absent.c");
    struct Case {
        const char *synfile;
        int blocks;  // synonyms, random strings, console pool
    } cases[] = {{"syn.c", 3}, {"syn1.c", 2}};
    // With syn.c all three blocks are taken. syn1.c has a list with too few entries, so its loader
    // fails after measuring and only the random strings and the console pool remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.synfile);
        LibVarSet("synfile", c.synfile);
        // Reset in each round, because set-up runs again and takes its blocks anew.
        hunkBlocks = 0;
        ASSERT_EQ(BotSetupChatAI(), 0);
        EXPECT_EQ(hunkBlocks, c.blocks);
        EXPECT_EQ(BotChatFiles().synonyms != nullptr, c.blocks == 3);
        ASSERT_NE(BotChatFiles().randomstrings, nullptr);
        EXPECT_STREQ(BotChatFiles().randomstrings->next->firstrandomstring->string, "x\x01rself\x01");
        BotShutdownChatAI();
    }
    BotImport().HunkAlloc = pcfix::HunkAlloc;
    // With reloading on, the chat belongs to the chat state and not to the cache, so a later load
    // releases it and the block count can fall again.
    LibVarSet("bot_reloadcharacters", "1");
    BotSetupChatAI();
    const int cs = BotAllocChatState();
    // Taken after set-up and allocation of the state, so that the differences below come from
    // loading the chat alone.
    const int before = pcfix::liveBlocks;
    ASSERT_EQ(BotLoadChatFile(cs, (char *)"chat.c", (char *)"Sam"), 0);
    EXPECT_EQ(pcfix::liveBlocks, before + 1);
    EXPECT_EQ(BotLoadChatFile(cs, (char *)"chat.c", (char *)"nobody"), BOTLIBERR_CANNOTLOADICHAT);
    EXPECT_EQ(pcfix::liveBlocks, before);  // the old chat released, nothing kept of the failed one
}

}  // namespace
