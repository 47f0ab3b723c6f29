// Bot chat. ai_chat_data.cpp loads the shared chat files (synonyms, random
// strings, match templates, reply chats) at set-up, keeps the 32 chat states
// with their console message queues and loads each bot's initial chats;
// ai_chat_output.cpp matches lines against the templates, builds initial
// chats and replies by expanding variables, random strings and synonyms, and
// sends them through the bot's client commands.
//
// Chat lines are stored with two escapes (byte 0x01): 0x01 'v' digits 0x01 for
// a variable, 0x01 'r' name 0x01 for a random string.
// Choices made here:
// - Every text grown in place (word and synonym replacement, expansion) stops
//   at its buffer's capacity: 256 bytes for the library's own buffers and
//   BOT_CHAT_TEXT_CAPACITY for the game module's buffer of BotReplaceSynonyms;
//   a replacement that does not fit is left out.
// - Texts handed to BotInitialChat and BotReplyChat fill the match string up to
//   255 characters; each variable keeps the length that fitted.
// - Every read of a match variable is clamped at the end of the match string,
//   and a negative length reads as 0.
// - Bot-name keys joined into their 255-character buffer are cut there with a
//   source warning; the reply chat file still loads.
// - Initial chats that entered the cache are freed only by the cache (at
//   shutdown), whatever bot_reloadcharacters reads later.
// - A "max_messages" below 1 gives a pool of one record.
// - The two-pass loaders pad every record and string to the pointer size (4
//   bytes on the i386 build), so the records in their one block stay aligned.
// - The dumps write the data in the files' own syntax: one context block per
//   synonym list and per match template, random strings and lines as stored
//   (newest first), an initial chat without its name (the record keeps none).
// - A bot-name key is dumped and printed as its names in "<" and ">", each
//   quoted and separated by ", ", as the reply chat file writes it.
#pragma once

#include "botlib/bot_records.h"

#include <string>

#define MAX_CHATSTATES 32
#define MAX_CHATTYPE_NAME 32
#define MAX_MESSAGE_SIZE 256
#define ESCAPE_CHAR 0x01

#define CHATGENDER_NEUTER 0
#define CHATGENDER_FEMALE 1
#define CHATGENDER_MALE 2

#define CHATSEND_ALL 0
#define CHATSEND_TEAM 1
#define CHATSEND_TELL 2

#define MATCHPIECE_VARIABLE 1
#define MATCHPIECE_TEXT 2
#define MAX_MATCHVARIABLES 8

#define REPLYKEY_AND 0x1
#define REPLYKEY_NOT 0x2
#define REPLYKEY_NAME 0x4
#define REPLYKEY_STRING 0x8
#define REPLYKEY_VARIABLES 0x10
#define REPLYKEY_BOTNAMES 0x20
#define REPLYKEY_FEMALE 0x40
#define REPLYKEY_MALE 0x80
#define REPLYKEY_IT 0x100

struct bot_synonymword_s {
    char *string;
    float weight;
    bot_synonymword_s *next;
};
struct bot_synonymlist_s {
    unsigned long context;
    float totalweight;
    bot_synonymword_s *firstsynonym;
    bot_synonymlist_s *next;
};
struct bot_randomtext_s {
    char *string;
    bot_randomtext_s *next;
};
struct bot_randomlist_s {
    char *string;
    int numstrings;
    bot_randomtext_s *firstrandomstring;
    bot_randomlist_s *next;
};
struct bot_matchstring_s {
    char *string;
    bot_matchstring_s *next;
};
struct bot_matchpiece_s {
    int type;  // MATCHPIECE_*
    bot_matchstring_s *firststring;
    int variable;
    bot_matchpiece_s *next;
};
struct bot_matchtemplate_s {
    unsigned long context;
    int type;
    int subtype;
    bot_matchpiece_s *first;
    bot_matchtemplate_s *next;
};
struct bot_chatline_s {  // reply and initial chat lines
    char *chatmessage;
    float time;  // library time until which the line counts as used
    bot_chatline_s *next;
};
struct bot_replychatkey_s {
    int flags;  // REPLYKEY_*
    char *string;
    bot_matchpiece_s *match;
    bot_replychatkey_s *next;
};
struct bot_replychat_s {
    bot_replychatkey_s *keys;
    float priority;
    int numchatmessages;
    bot_chatline_s *firstchatmessage;
    bot_replychat_s *next;
};
struct bot_initialchattype_s {
    char name[MAX_CHATTYPE_NAME];
    int numchatmessages;
    bot_chatline_s *firstchatmessage;
    bot_initialchattype_s *next;
};
struct bot_chat_s {
    bot_initialchattype_s *types;
    bool cached;  // held by the initial chat cache: freed only there
};
struct bot_chatstate_s {
    int gender;
    int client;
    char name[32];
    char chatmessage[MAX_MESSAGE_SIZE];
    int handle;  // last console message handle given
    bot_consolemessage_s *firstmessage, *lastmessage;
    int numconsolemessages;
    bot_chat_s *chat;
};

// The chat files loaded at set-up, kept until shutdown; a list is null when
// its file did not load (the reply chats also while "nochat" is set).
struct bot_chatfiles_s {
    bot_synonymlist_s *synonyms;
    bot_randomlist_s *randomstrings;
    bot_matchtemplate_s *matchtemplates;
    bot_replychat_s *replychats;
};
// The library's chat files; only set-up and shutdown change them.
const bot_chatfiles_s &BotChatFiles(void);

bot_chatstate_s *BotChatStateFromHandle(int handle);

int BotSetupChatAI(void);
void BotShutdownChatAI(void);

int BotAllocChatState(void);
void BotFreeChatState(int handle);
void BotQueueConsoleMessage(int chatstate, int type, char *message);
void BotRemoveConsoleMessage(int chatstate, int handle);
int BotNextConsoleMessage(int chatstate, bot_consolemessage_s *cm);
int BotNumConsoleMessages(int chatstate);
int BotLoadChatFile(int chatstate, char *chatfile, char *chatname);
void BotSetChatGender(int chatstate, int gender);
void BotSetChatName(int chatstate, char *name, int client);

// Matching, expansion and output.
int StringContains(char *str1, char *str2, int casesensitive);
char *StringContainsWord(char *str1, char *str2, int casesensitive);
void StringReplaceWords(char *string, int capacity, char *synonym, char *replacement);
void UnifyWhiteSpaces(char *string);
void BotRemoveTildes(char *message);
void BotReplaceSynonyms(char *string, unsigned long context);
char *RandomString(const char *name);
int StringsMatch(bot_matchpiece_s *pieces, bot_match_s *match);
int BotFindMatch(char *str, bot_match_s *match, unsigned long context);
void BotMatchVariable(bot_match_s *match, int variable, char *buf, int size);
void BotInitialChat(int chatstate, char *type, int mcontext, char *var0, char *var1, char *var2, char *var3,
                    char *var4, char *var5, char *var6, char *var7);
int BotNumInitialChats(int chatstate, char *type);
int BotReplyChat(int chatstate, char *message, int mcontext, int vcontext, char *var0, char *var1, char *var2,
                 char *var3, char *var4, char *var5, char *var6, char *var7);
int BotChatLength(int chatstate);
void BotEnterChat(int chatstate, int clientto, int sendto);
void BotGetChatMessage(int chatstate, char *buf, int size);
void BotResetChatAI(void);

// Debug output that nothing calls. The dumps write to the library log (nothing
// while it is closed); the key print goes through the import print.
void BotDumpSynonymList(bot_synonymlist_s *synlist);
void BotDumpRandomStringList(bot_randomlist_s *randomlist);
void BotDumpMatchTemplates(bot_matchtemplate_s *matches);
void BotDumpReplyChat(bot_replychat_s *replychat);
void BotDumpInitialChat(bot_chat_s *chat);
void BotPrintReplyChatKeys(bot_replychat_s *replychat);
// "[keys] = priority\n{\n": the head of a reply chat as the file writes it.
std::string BotReplyChatKeysText(const bot_replychat_s *replychat);
