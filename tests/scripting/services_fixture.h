// The scripting front door and motion files over fake server services and a
// real filesystem in a generated tree: entity records, a clock, and every
// call into the game module logged as text.
#pragma once

#include "common/common.h"
#include "common/cvar.h"
#include "scripting/skarn.h"
#include "scripting/skarn_core.h"
#include "tests/common/console_env.h"
#include "tests/scripting/fake_entities.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fakeserver {

struct State {
    int time = 5000;
    std::vector<std::string> calls;
    std::map<std::string, int> setIDs;  // answers of the set-ID export
    int setAnswer = 0;                  // answer of the set export
};

inline State &S() {
    static State state;
    return state;
}

using scripttest::Ent;

inline void Install() {
    skarnServices_s services = {};
    services.GentityNum = Ent;
    services.Time = [] { return S().time; };
    services.SendCommandToAll = [](const char *text) { S().calls.push_back(std::string("all ") + text); };
    services.GameScriptTexts = [](int exportNum, int task, int ent, const char *a, const char *b) {
        S().calls.push_back("texts " + std::to_string(exportNum) + " " + std::to_string(task) + " " +
                            std::to_string(ent) + " " + a + " " + b);
        return exportNum == GAME_SKARN_SET ? S().setAnswer : 0;
    };
    services.GameScriptText = [](int exportNum, const char *text) {
        S().calls.push_back((exportNum == GAME_SKARN_SOUNDINDEX ? "sound " : "setid ") + std::string(text));
        auto it = S().setIDs.find(text);
        return exportNum == GAME_SKARN_GETSETIDFORSTRING && it != S().setIDs.end() ? it->second : 0;
    };
    services.NotetrackCallback = [](int ent, const char *note) {
        S().calls.push_back("note " + std::to_string(ent) + " " + note);
    };
    SKARN_SetServices(&services);
}

}  // namespace fakeserver

// Printed text without the filesystem's developer lines about files it did
// not find.
inline std::string Printed(const corvane_test::PrintCapture &capture) {
    std::string text = capture.text(), out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line.rfind("Can't find ", 0) != 0) out += line;
        at = end;
    }
    return out;
}

// The runtime and a filesystem over a generated tree, once per test
// program; the tree goes when the program ends.
inline corvane_test::FilesystemConsoleEnv *const g_fsEnv = static_cast<corvane_test::FilesystemConsoleEnv *>(
    testing::AddGlobalTestEnvironment(new corvane_test::FilesystemConsoleEnv({"mpdefault.cfg"})));

// A fresh fake server, the developer setting on, files written under base/.
class FrontDoor : public testing::Test {
protected:
    void SetUp() override {
        fakeserver::S() = fakeserver::State();
        scripttest::ResetEntities();
        fakeserver::Install();
        comCvars.developer = Cvar_Get("developer", "1", 0);
        Cvar_Set("developer", "1");
    }
    void TearDown() override {
        SKARN_Shutdown();
        SKARN_SetServices(nullptr);
        for (const std::string &f : written_) remove(g_fsEnv->tree().Path("base/" + f).c_str());
    }
    void Write(const std::string &relative, const std::string &bytes) {
        g_fsEnv->tree().Write("base/" + relative, bytes);
        written_.push_back(relative);
    }
    void Remove(const std::string &relative) { remove(g_fsEnv->tree().Path("base/" + relative).c_str()); }
    std::vector<std::string> &calls() { return fakeserver::S().calls; }

private:
    std::vector<std::string> written_;
};
