// Bot chat files: the first byte chooses the synonym, random string, match
// template, reply chat or initial chat file; the bytes up to the first zero
// byte are that file under "botfiles", the rest is a console line (other
// players' chat, so peer input). The loaded data then matches, replies to,
// expands and queues the line. No input may reach Com_Error.
#include "fuzz/fuzz_harness.h"

#include "botlib/ai/ai_chat.h"
#include "botlib/base/lib_local.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartBotLibrary();
    fuzz::ClearBotHunk();
    if (size < 1) return 0;
    const int kind = data[0] % 5;
    const uint8_t *end = (const uint8_t *)memchr(data + 1, 0, size - 1);
    const size_t filesize = end ? (size_t)(end - (data + 1)) : size - 1;
    std::string line = end ? std::string((const char *)end + 1, size - 1 - filesize - 1) : std::string("hello world!");
    line = line.substr(0, strnlen(line.c_str(), line.size()));
    static const char *const vars[] = {"synfile", "rndfile", "matchfile", "rchatfile", nullptr};
    fuzz::WriteGameFile("botfiles/fuzzchat.c", data + 1, filesize);
    fuzz::PeerInput([&] {
        LibVarSet("bot_reloadcharacters", "1");
        LibVarSet("max_messages", "4");
        for (int i = 0; i < 4; i++) LibVarSet(vars[i], "fuzz_missing.c");
        if (vars[kind]) LibVarSet(vars[kind], "fuzzchat.c");
        BotSetupChatAI();
        const int cs = BotAllocChatState();
        BotSetChatName(cs, (char *)"bot", 0);
        BotSetChatGender(cs, data[0] & 1);
        if (!vars[kind]) BotLoadChatFile(cs, (char *)"fuzzchat.c", (char *)"Sam");
        char text[BOT_CHAT_TEXT_CAPACITY];
        K_strncpyz(text, line.c_str(), sizeof(text));
        bot_match_s match;
        char buf[BOT_CHAT_TEXT_CAPACITY];
        if (BotFindMatch(text, &match, 0xffffffffu))
            for (int v = 0; v < MAX_MATCHVARIABLES; v++) BotMatchVariable(&match, v, buf, sizeof(buf));
        BotReplaceSynonyms(text, 0xffffffffu);
        UnifyWhiteSpaces(text);
        char *v = (char *)line.c_str();
        BotReplyChat(cs, v, 0xff, 0xff, v, v, nullptr, v, nullptr, nullptr, nullptr, v);
        BotGetChatMessage(cs, buf, sizeof(buf));
        for (const char *type : {"t", "greet", "hi"}) {
            BotInitialChat(cs, (char *)type, 0xff, v, v, v, v, v, v, v, v);
            BotGetChatMessage(cs, buf, sizeof(buf));
        }
        BotQueueConsoleMessage(cs, 1, v);
        bot_consolemessage_s cm;
        BotRemoveConsoleMessage(cs, BotNextConsoleMessage(cs, &cm));
        BotShutdownChatAI();
    });
    return 0;
}
