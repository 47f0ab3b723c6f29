// Compiled script images for tests.
#include "tests/support/ksb_writer.h"

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ksbw {

namespace {

enum { T_CHAR = 3, T_STRING = 4, T_INT = 5, T_FLOAT = 6, T_IDENT = 7, T_VECTOR = 14,
       T_GREATER = 15, T_LESS = 16, T_EQUAL = 17, T_NOT_EQUAL = 18, T_GET = 36, T_RANDOM = 37, T_TAG = 49 };

// Blocks looks up a line's first word here before trying it as a number, so an ID without a name
// can still be written as digits.
const std::map<std::string, int> kBlocks = {
    {"affect", 19}, {"sound", 20}, {"move", 21},  {"rotate", 22}, {"wait", 23},   {"end", 25},
    {"set", 26},    {"loop", 27},  {"print", 29}, {"use", 30},    {"flush", 31},  {"run", 32},
    {"kill", 33},   {"remove", 34}, {"camera", 35}, {"if", 38},   {"else", 39},   {"task", 41},
    {"do", 42},     {"declare", 43}, {"free", 44}, {"signal", 46}, {"waitsignal", 47}, {"play", 48},
};

// The size counts the bytes of data, a text's closing NUL included: "A" has size 2 and takes 4 + 4
// + 2 = 10 bytes as a member.
std::string Member(int type, const std::string &data) { return Int(type) + Int((int32_t)data.size()) + data; }
std::string FloatMember(float v) { return Member(T_FLOAT, Float(v)); }

// Splits a line into words; a quoted text (with an optional prefix) is one
// word, kept with its quotes; <x y z> is one word.
bool Words(const std::string &line, std::vector<std::string> *out) {
    size_t i = 0;
    while (i < line.size()) {
        if (isspace((unsigned char)line[i])) { i++; continue; }
        // Tested only where a word starts, so a '#' inside a quoted text or in the middle of a
        // word stays part of it.
        if (line[i] == '#') break;
        size_t start = i;
        // A '<' before a space, before '=' or at the end of the line is not a vector; it falls
        // through to the plain word scan, which is how the less-than operator gets here.
        if (line[i] == '<' && i + 1 < line.size() && line[i + 1] != ' ' && line[i + 1] != '=') {
            size_t end = line.find('>', i);
            if (end == std::string::npos) return false;
            out->push_back(line.substr(start, end - start + 1));
            i = end + 1;
            continue;
        }
        while (i < line.size() && !isspace((unsigned char)line[i]) && line[i] != '"') i++;
        if (i < line.size() && line[i] == '"') {
            i++;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // A backslash skips two characters, so one at the very end of the line carries i past
            // the size; this test catches that as well as a missing closing quote.
            if (i >= line.size()) return false;
            i++;
        }
        out->push_back(line.substr(start, i - start));
    }
    return true;
}

// Turns \n into a line feed and lets any other escaped character stand for itself, so \" gives a
// quote. A lone backslash at the end is kept.
std::string Unescape(const std::string &quoted) {
    std::string text;
    for (size_t i = 0; i < quoted.size(); i++) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            char c = quoted[++i];
            text += c == 'n' ? '\n' : c;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

bool IsNumber(const std::string &w) {
    char *end = nullptr;
    strtod(w.c_str(), &end);
    return !w.empty() && end && *end == 0;
}

// Encodes one word from Words as member bytes, or returns false if no form fits. Quoted texts are
// tested first, so a text such as "get" or "12" is never taken for a marker or a number.
bool MemberOf(const std::string &w, std::string *out) {
    size_t q = w.find('"');
    if (q != std::string::npos) {
        std::string prefix = w.substr(0, q);
        // The length drops the prefix and both quotes; the NUL is added after unescaping so that
        // Member counts it in the size.
        std::string text = Unescape(w.substr(q + 1, w.size() - q - 2)) + std::string(1, '\0');
        int type = prefix.empty() || prefix == "s" ? T_STRING : prefix == "c" ? T_CHAR : prefix == "id" ? T_IDENT : -1;
        if (type < 0) return false;
        *out = Member(type, text);
        return true;
    }
    // One vector word becomes four members, the marker and three floats, and Blocks must add 4 to
    // its count for it.
    if (w.size() > 2 && w[0] == '<' && w.back() == '>') {
        std::istringstream in(w.substr(1, w.size() - 2));
        float x, y, z;
        if (!(in >> x >> y >> z)) return false;
        *out = Member(T_VECTOR, Float(14.0f)) + FloatMember(x) + FloatMember(y) + FloatMember(z);
        return true;
    }
    if (w == "vec") { *out = Member(T_VECTOR, Float(14.0f)); return true; }
    if (w == "get") { *out = Member(T_GET, Float(T_GET)); return true; }
    if (w == "random") { *out = Member(T_RANDOM, Float(0.0f)); return true; }
    if (w == "tag") { *out = Member(T_TAG, Float(T_TAG)); return true; }
    if (w == ">") { *out = Member(T_GREATER, Float(T_GREATER)); return true; }
    if (w == "<") { *out = Member(T_LESS, Float(T_LESS)); return true; }
    if (w == "==") { *out = Member(T_EQUAL, Float(T_EQUAL)); return true; }
    if (w == "!=") { *out = Member(T_NOT_EQUAL, Float(T_NOT_EQUAL)); return true; }
    // Base 0 lets strtol read hexadecimal and octal too: i:0x10 gives 16.
    if (w.rfind("i:", 0) == 0) { *out = Member(T_INT, Int((int32_t)strtol(w.c_str() + 2, nullptr, 0))); return true; }
    if (w.rfind("raw:", 0) == 0) {
        int type = 0, size = 0;
        char hex[4096] = "";
        // Two conversions are enough, so the hex part may be empty and the member then has a size
        // field but no bytes.
        if (sscanf(w.c_str(), "raw:%d:%d:%4095s", &type, &size, hex) < 2) return false;
        std::string bytes;
        // Takes digits in pairs; an odd last digit is dropped.
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
            char pair[3] = {hex[i], hex[i + 1], 0};
            bytes += (char)strtol(pair, nullptr, 16);
        }
        *out = Int(type) + Int(size) + bytes;
        return true;
    }
    if (IsNumber(w)) { *out = FloatMember(strtof(w.c_str(), nullptr)); return true; }
    return false;
}

}  // namespace

// Shifting an unsigned copy puts the lowest byte first whatever the host's byte order: 258 becomes
// 02 01 00 00.
std::string Int(int32_t v) {
    uint32_t u = (uint32_t)v;
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[(size_t)i] = (char)(u >> (8 * i));
    return s;
}

std::string Float(float v) {
    int32_t bits;
    memcpy(&bits, &v, 4);
    return Int(bits);
}

// The explicit length 4 keeps the NUL, at which a plain C string conversion would stop.
std::string Header() { return std::string("KSB\0", 4) + Int(0x3FC8F5C3); }

std::string Blocks(const std::string &description) {
    std::istringstream in(description);
    std::string line, out;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        lineNumber++;
        std::vector<std::string> words;
        if (!Words(line, &words)) {
            throw std::invalid_argument(std::string() + "ksb description line " + std::to_string(lineNumber) + ": unterminated text: " + line);
        }
        // Blank and comment lines write no block but have been counted, so the line numbers in the
        // exceptions match the description.
        if (words.empty()) continue;
        int id;
        auto b = kBlocks.find(words[0]);
        if (b != kBlocks.end()) id = b->second;
        else if (IsNumber(words[0])) id = atoi(words[0].c_str());
        else {
            throw std::invalid_argument(std::string() + "ksb description line " + std::to_string(lineNumber) + ": unknown block " + words[0]);
        }
        int flags = 0;
        std::string members;
        int count = 0;
        for (size_t i = 1; i < words.size(); i++) {
            // The flags word may stand anywhere after the block name, is not counted as a member,
            // and the last one wins.
            if (words[i].rfind("flags=", 0) == 0) { flags = atoi(words[i].c_str() + 6); continue; }
            std::string m;
            if (!MemberOf(words[i], &m)) {
                throw std::invalid_argument(std::string() + "ksb description line " + std::to_string(lineNumber) + ": bad member " + words[i]);
            }
            members += m;
            // Must agree with what MemberOf wrote: a word longer than two characters that starts
            // with '<' is a vector of four members.
            count += words[i][0] == '<' && words[i].size() > 2 ? 4 : 1;
        }
        // The count and the flags byte come before the members, which is why these are gathered
        // first. For print flags=1 "B" this writes ID 29, count 1, the byte 1 and a 10-byte
        // member, 19 bytes in all.
        out += Int(id) + Int(count) + std::string(1, (char)flags) + members;
    }
    return out;
}

std::string Image(const std::string &description) { return Header() + Blocks(description); }

}  // namespace ksbw
