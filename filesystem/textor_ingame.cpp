// The string package: file parsing, entries, flags and the TX_ entry points.
#include "filesystem/textor_ingame.h"

#include "common/common.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Loads string files into a table of entries in txState and answers lookups by key.
// TX_LoadLanguage clears the entries and passes each found file of that language to TX_Load, which
// parses it line by line through ParseLines and ParseLine. The parser carries state between lines:
// a REFERENCE line selects the entry that later FLAGS and LANG_ lines fill. Errors travel up as
// text, with null for success, until TX_Load raises or returns them. Several helpers return static
// buffers, so a result must be used or copied before the same helper runs again.
txState_s txState;

namespace {

cvar_s *tx_language;
cvar_s *tx_debug;
cvar_s *sp_leet;

// Cvars read before TX_Init registered them (by callers of the offered
// interface) count as 0.
int CvarInteger(cvar_s *&cached, const char *name) {
    // The pointer is kept in the caller's variable after the first find; a cvar that does not
    // exist yet is looked up again on the next call.
    if (!cached) cached = Cvar_FindVar(name);
    return cached ? cached->integer : 0;
}

// Longest FLAGS word list and LANG_ language name read from a line.
constexpr size_t kMaxLineField = 1023;

// The error text a loader returns; valid until the next error.
std::string gErrorText;

const char *Error(const std::string &text) {
    gErrorText = text;
    return gErrorText.c_str();
}

std::string Format(const char *fmt, ...) K_PRINTF(1, 2);
std::string Format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // the original remains for the real output.
    va_copy(copy, ap);
    int length = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting failure gives a negative length and thus an empty string.
    std::string out(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0) vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsTrailingSpace(char c) {
    // Listed by hand, so the result does not depend on the locale or on whether char is signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void TrimTrailingSpace(std::string &line) {
    while (!line.empty() && IsTrailingSpace(line.back())) line.pop_back();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The value of a line: blanks and tabs skipped, one opening quote skipped,
// trailing blanks and tabs and then one closing quote dropped.
const char *InsideQuotes(const char *p) {
    // Overwritten by each call. A line value of "say "hi"" loses only its outermost quotes and
    // becomes say "hi".
    static std::string value;
    while (IsBlankOrTab(*p)) p++;
    if (*p == '"') p++;
    value = p;
    while (!value.empty() && IsBlankOrTab(value.back())) value.pop_back();
    if (!value.empty() && value.back() == '"') value.pop_back();
    return value.c_str();
}

// Every backslash followed by n becomes a line feed.
const char *ConvertCRLiterals_Read(const char *text) {
    static std::string converted;
    converted.clear();
    for (const char *p = text; *p; p++) {
        // The four characters a, \, n, b become three: a, line feed, b. A backslash at the very
        // end is kept, as the character after it is the terminator.
        if (p[0] == '\\' && p[1] == 'n') {
            converted += '\n';
            p++;
        } else {
            converted += *p;
        }
    }
    return converted.c_str();
}

void ReplaceAll(char *text, char from, char to) {
    for (char *p = text; *p; p++)
        if (*p == from) *p = to;
}

// Windows-1252 punctuation of the western languages, one row at a time. text
// has room for three times its length plus the terminator, which the
// ellipsis expansion needs at most.
void FixPunctuation(char *text) {
    // The casts matter: where char is signed, the text byte is negative and would never equal the
    // plain constant 0x92.
    ReplaceAll(text, (char)0x92, '\'');
    ReplaceAll(text, (char)0x93, '"');
    ReplaceAll(text, (char)0x94, '"');
    ReplaceAll(text, (char)0x0B, '.');
    for (char *p = text; *p; p++) {
        if (*p != (char)0x85) continue;
        // Moves the rest of the text, terminator included, two places right to make room for three
        // dots. Together with the loop's own step, p then lands just after them: a, 0x85, b
        // becomes "a...b".
        memmove(p + 3, p + 1, strlen(p + 1) + 1);
        p[0] = p[1] = p[2] = '.';
        p += 2;
    }
    ReplaceAll(text, (char)0x91, '\'');
    ReplaceAll(text, (char)0x96, '-');
    ReplaceAll(text, (char)0x97, '-');
    // Runs after the ellipsis expansion so it also sees the dots made there: "?..." becomes "?
    // ..".
    for (char *p = text; p[0]; p++)
        if (p[0] == '?' && p[1] == '.') p[1] = ' ';
    ReplaceAll(text, '\t', ' ');
}

bool HasWesternPunctuation(const char *language) {
    static const char *const languages[] = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN",
                                            "SPANISH", "POLISH", "RUSSIAN"};
    for (const char *l : languages)
        if (!K_stricmp(language, l)) return true;
    return false;
}

std::string LeetTransform(const char *text) {
    // Characters come in pairs, the one to replace and then its replacement, so "leet" becomes
    // "1337". No replacement is itself replaced by a later pair, and the loop ends at the string's
    // terminator.
    static const char table[] = "o0l1e3a4s5t7i!h#O0L1E3A4S5T7I!H#";
    std::string out = text;
    for (int pair = 0; table[pair * 2]; pair++)
        for (char &c : out)
            if (c == table[pair * 2]) c = table[pair * 2 + 1];
    return out;
}

// Copies path into a 64-byte buffer, cut to TX_MAX_PATH_CHARS characters.
void CopyPath(char *buffer, const char *path) { K_strncpyz(buffer, path ? path : "", MAX_KPATH); }

char *LastSeparator(char *path) {
    char *last = nullptr;
    for (char *p = path; *p; p++)
        if (IsSeparator(*p)) last = p;
    return last;
}

// Loads one file. With speculative set, a missing or empty file counts as success, but a file that
// is there must still parse without error.
const char *TX_Load_Actual(const char *path, bool decorate, bool speculative) {
    int length = 0;
    void *data = TX_LoadFileData(path, &length);
    if (!data || length <= 0) {
        TX_FreeFileDataAfterLoad(data);
        return speculative ? nullptr : Error(Format("Unable to load \"%s\"!", path));
    }
    txState.package.SetupNewFileParse(path, decorate);
    const char *error = txState.package.ParseLines((const char *)data, length);
    // The parser copies what it keeps into its own strings, so the data can go before the error is
    // looked at.
    TX_FreeFileDataAfterLoad(data);
    if (error) return error;
    if (!txState.package.EndMarkerSeen())
        return Error(Format("Truncated file, failed to find \"%s\" at file end!", "ENDMARKER"));
    return nullptr;
}

}  // namespace

const char *Leetify(const char *text) {
    // The returned pointer holds until the next call.
    static std::string leet;
    leet = LeetTransform(text);
    return leet.c_str();
}

// ----------------------------------------------------------- CTextorPackage

void CTextorPackage::Clear(bool changingLanguages) {
    m_Entries.clear();
    // Flag names and masks survive a change of language, so a mask a caller has already fetched
    // keeps its meaning.
    if (!changingLanguages) {
        m_vstrFlagNames.clear();
        m_FlagMasks.clear();
    }
    m_bEndMarkerFound_ParseOnly = false;
    m_strCurrentReference.clear();
    m_strCurrentEntryEnglish.clear();
}

void CTextorPackage::SetupNewFileParse(const char *path, bool decorate) {
    char reference[MAX_KPATH];
    // For "strings/german/menu.str" the file reference becomes MENU and the loading language
    // "german". The result is copied because the filename helpers reuse their static buffers.
    K_strncpyz(reference, Filename_WithoutExt(Filename_WithoutPath(path)), sizeof(reference));
    m_strCurrentFileRef = K_strupr(reference);
    m_strLoadingLanguage = ExtractLanguageFromPath(path);
    // Decides in ParseLine and SetString whether text counts as English, and comes from the folder
    // name rather than from the file's contents.
    m_bLoadingEnglish = !K_stricmp(m_strLoadingLanguage.c_str(), "english");
    m_bLoadDebug = decorate;
}

// Returns false only when the data is used up. An empty line can still come back, for instance
// when it held nothing but a comment, and ParseLines skips it.
bool CTextorPackage::ReadLine(const char *&cursor, const char *end, std::string &line,
                              size_t &rawLength) const {
    if (cursor >= end) return false;
    const char *start = cursor;
    while (cursor < end && *cursor != '\n') cursor++;
    line.assign(start, (size_t)(cursor - start));
    // Taken before trimming and comment removal, so the length limit in ParseLines applies to the
    // line as it stands in the file.
    rawLength = line.size();
    // Blank lines disappear with the line breaks after a line feed.
    while (cursor < end && (*cursor == '\n' || *cursor == '\r')) cursor++;
    TrimTrailingSpace(line);
    REMKill(line);
    return true;
}

const char *CTextorPackage::ParseLines(const char *data, int length) {
    const char *cursor = data;
    const char *end = data + (length > 0 ? length : 0);
    std::string line;
    size_t rawLength = 0;
    while (ReadLine(cursor, end, line, rawLength)) {
        // A line of exactly TX_MAX_LINE_CHARS characters is still accepted.
        if (rawLength > TX_MAX_LINE_CHARS)
            return Error(Format("Line too long: more than %d characters!\n", TX_MAX_LINE_CHARS));
        if (line.empty()) continue;
        if (const char *error = ParseLine(line.c_str())) return error;
    }
    return nullptr;
}

const char *CTextorPackage::ParseLine(const char *line) {
    const char *p = line;
    // Keywords are tried one after another as prefixes; p moves only on a match, so each failed
    // test leaves it at the start of the line for the next.
    if (CheckLineForKeyword("VERSION", p)) {
        int version = atoi(InsideQuotes(p));
        if (version != 1) return Error(Format("Unexpected version number %d, expecting %d!\n", version, 1));
        return nullptr;
    }
    // These lines are accepted and their contents ignored.
    if (CheckLineForKeyword("CONFIG", p) || CheckLineForKeyword("FILENOTES", p) ||
        CheckLineForKeyword("NOTES", p))
        return nullptr;
    if (CheckLineForKeyword("REFERENCE", p)) {
        AddEntry(InsideQuotes(p));
        return nullptr;
    }
    if (CheckLineForKeyword("FLAGS", p)) {
        // Flags need an entry to attach to, so a REFERENCE line must come first.
        if (m_strCurrentReference.empty()) return Error("Error parsing file: Unexpected \"FLAGS\"\n");
        std::string words(p, strnlen(p, kMaxLineField));
        std::string reference = m_strCurrentReference;
        size_t at = 0;
        while (at < words.size()) {
            while (at < words.size() && IsBlankOrTab(words[at])) at++;
            size_t wordEnd = at;
            while (wordEnd < words.size() && !IsBlankOrTab(words[wordEnd])) wordEnd++;
            if (wordEnd > at) {
                std::string flag = words.substr(at, wordEnd - at);
                // Flag names are stored in upper case, so differing spellings in the files share
                // one mask.
                K_strupr(flag.data());
                AddFlagReference(reference.c_str(), flag.c_str());
            }
            at = wordEnd;
        }
        return nullptr;
    }
    if (CheckLineForKeyword("ENDMARKER", p)) {
        m_bEndMarkerFound_ParseOnly = true;
        return nullptr;
    }
    if (CheckLineForKeyword("LANG_", p)) {
        if (m_strCurrentReference.empty()) return Error("Error parsing file: Unexpected \"LANG_\"\n");
        // In LANG_GERMAN "Hallo" the name runs up to the first blank or tab, giving GERMAN, and
        // the quoted rest becomes the value.
        const char *nameEnd = p;
        while (*nameEnd && !IsBlankOrTab(*nameEnd)) nameEnd++;
        std::string language(p, std::min((size_t)(nameEnd - p), kMaxLineField));

        std::string converted = ConvertCRLiterals_Read(InsideQuotes(nameEnd));
        // FixPunctuation works in place and can turn one character into three, so ten characters
        // need 31 bytes with the terminator.
        int workSize = (int)converted.size() * 3 + 1;
        char *text = (char *)Z_Malloc(workSize, TAG_TEMP_WORKSPACE, kfalse);
        memcpy(text, converted.c_str(), converted.size() + 1);
        if (HasWesternPunctuation(language.c_str())) FixPunctuation(text);

        bool english;
        // In the english folder a LANG_ line of any language is taken as English. In the german
        // folder LANG_ENGLISH and LANG_GERMAN are accepted, and LANG_FRENCH is an error.
        if (m_bLoadingEnglish || !K_stricmp(language.c_str(), "english")) {
            english = true;
        } else if (!K_stricmp(language.c_str(), m_strLoadingLanguage.c_str())) {
            english = false;
        } else {
            // This path leaves early and has to release the work buffer itself.
            Z_Free(text);
            return Error(Format("Language \"%s\" found when expecting \"%s\"!\n", language.c_str(),
                                m_strLoadingLanguage.c_str()));
        }
        std::string reference = m_strCurrentReference;
        SetString(reference.c_str(), text, english);
        Z_Free(text);
        return nullptr;
    }
    return Error(Format("Unknown keyword at linestart: \"%s\"\n", line));
}

std::string CTextorPackage::EntryKey(const char *reference) const {
    // Reference START in a file named menu.str gives MENU_START, which keeps equal references in
    // different files apart.
    return m_strCurrentFileRef + "_" + reference;
}

TX_Entry_s *CTextorPackage::FindEntryForReference(const char *reference) {
    auto it = m_Entries.find(EntryKey(reference));
    return it == m_Entries.end() ? nullptr : &it->second;
}

const TX_Entry_s *CTextorPackage::FindEntry(const std::string &key) const {
    auto it = m_Entries.find(key);
    return it == m_Entries.end() ? nullptr : &it->second;
}

void CTextorPackage::AddEntry(const char *reference) {
    // A reference that already exists keeps its entry, text and flags. A companion .ste file has
    // the same file reference as its .str file, so it can add to or replace that file's entries.
    m_Entries.try_emplace(EntryKey(reference));
    m_strCurrentReference = reference;
}

void CTextorPackage::AddFlagReference(const char *reference, const char *flagName) {
    int32_t mask = GetFlagMask(flagName);
    // Zero means the name is new. The first three names get the masks 1, 2 and 4.
    if (!mask) {
        m_vstrFlagNames.push_back(flagName);
        // The n-th distinct name gets bit n-1, wrapping after 32 names.
        mask = (int32_t)(1u << ((m_vstrFlagNames.size() - 1) % 32));
        m_FlagMasks[flagName] = mask;
    }
    // The bits are added to those already set, so several FLAGS lines for one reference add up.
    if (TX_Entry_s *entry = FindEntryForReference(reference)) entry->flags |= mask;
}

void CTextorPackage::SetString(const char *reference, const char *text, bool english) {
    TX_Entry_s *entry = FindEntryForReference(reference);
    // Text for an unknown reference is dropped without an error.
    if (!entry) return;
    if (english || m_bLoadingEnglish) {
        entry->text = CvarInteger(sp_leet, "sp_leet") == 42 ? LeetTransform(text) : std::string(text);
        if (m_bLoadDebug) entry->decoratedText = std::string("[") + text + "]";
        // Remembers the plain text, without the sp_leet change, for a following "#same" line. The
        // English line therefore has to come before the translation that refers to it.
        m_strCurrentEntryEnglish = text;
    } else if (!K_stricmp(text, "#same")) {
        entry->text = m_strCurrentEntryEnglish;
        if (m_bLoadDebug) entry->decoratedText = "[#same]";
    } else {
        entry->text = text;
    }
}

int CTextorPackage::GetFlagMask(const char *flagName) const {
    // A known name never gives 0, because its mask always has one bit set; callers can rely on 0
    // meaning unknown.
    auto it = m_FlagMasks.find(flagName);
    return it == m_FlagMasks.end() ? 0 : it->second;
}

// Compares a prefix without regard to case. On a match the cursor moves past the keyword and the
// blanks after it, so "REFERENCE  START" leaves it at START; otherwise it stays put.
bool CTextorPackage::CheckLineForKeyword(const char *keyword, const char *&cursor) {
    int length = (int)strlen(keyword);
    if (K_stricmpn(cursor, keyword, length)) return false;
    cursor += length;
    while (IsBlankOrTab(*cursor)) cursor++;
    return true;
}

void CTextorPackage::REMKill(std::string &line) {
    int quotes = 0;
    // Writing the bound as i + 1 < size lets the loop look one character ahead and also keeps an
    // empty line from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < line.size(); i++) {
        if (line[i] == '"') {
            quotes++;
        } else if (line[i] == '/' && line[i + 1] == '/' && quotes % 2 == 0) {
            line.resize(i);
            TrimTrailingSpace(line);
            return;
        }
    }
}

// Gives "strings/german" for "strings/german/menu.str", and an empty string when the path has no
// separator.
const char *CTextorPackage::Filename_PathOnly(const char *path) {
    static char buffer[MAX_KPATH];
    CopyPath(buffer, path);
    char *last = LastSeparator(buffer);
    if (last) *last = 0;
    else buffer[0] = 0;
    return buffer;
}

const char *CTextorPackage::Filename_WithoutExt(const char *path) {
    static char buffer[MAX_KPATH];
    CopyPath(buffer, path);
    char *dot = strrchr(buffer, '.');
    char *last = LastSeparator(buffer);
    // A dot before the last separator belongs to a folder name and is left alone, as in
    // "a.b/menu".
    if (dot && (!last || dot > last)) *dot = 0;
    return buffer;
}

const char *CTextorPackage::Filename_WithoutPath(const char *path) {
    static char buffer[MAX_KPATH];
    char copy[MAX_KPATH];
    // Working from a local copy lets path point into this function's own static buffer from an
    // earlier call.
    CopyPath(copy, path);
    char *last = LastSeparator(copy);
    K_strncpyz(buffer, last ? last + 1 : copy, sizeof(buffer));
    return buffer;
}

const char *CTextorPackage::ExtractLanguageFromPath(const char *path) {
    // Drops the file name and then keeps the last folder, so "strings/german/menu.str" gives
    // "german" and a bare file name gives an empty string.
    return Filename_WithoutPath(Filename_PathOnly(path));
}

// ------------------------------------------------------------ entry points

void TX_Init(void) {
    txState.package.Clear(false);
    tx_language = Cvar_Get("tx_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
    tx_debug = Cvar_Get("tx_debug", "0", 0);
    sp_leet = Cvar_Get("sp_leet", "0", CVAR_ROM);

    // Loads every language once in turn; each load clears the one before it, and the load of
    // tx_language below decides which one stays.
    if (Cvar_VariableIntegerValue("com_buildScript") == 2) {
        for (int i = 0; i < TX_GetNumLanguages(); i++) {
            std::string language = txState.languagesAvailable[(size_t)i];
            Com_Printf("com_buildScript(2): Loading language \"%s\"...\n", language.c_str());
            TX_LoadLanguage(language.c_str(), ktrue);
        }
    }

    std::string language = tx_language->string;
    if (const char *error = TX_LoadLanguage(language.c_str(), ktrue))
        Com_Error(ERROR_DROP, "TX_Init() Unable to load language: \"%s\"!\nError: \"%s\"\n",
                  language.c_str(), error);
}

const char *TX_GetString(const char *key) {
    char upper[256];
    K_strncpyz(upper, key ? key : "", sizeof(upper));
    // Callers may write keys in any case; they are cut to 255 characters and compared in upper
    // case.
    K_strupr(upper);
    const TX_Entry_s *entry = txState.package.FindEntry(upper);
    // An unknown key gives an empty string, so callers never get null.
    if (!entry) return "";
    // Needs both the cvar and a package loaded with decorate, since the bracketed text is stored
    // only while parsing in that mode. The pointer refers to the entry itself and is no longer
    // valid once the package is cleared.
    if (CvarInteger(tx_debug, "tx_debug") && txState.package.Decorating()) return entry->decoratedText.c_str();
    return entry->text.c_str();
}

namespace {
void PackageKey(char (&key)[256], const char *package, const char *reference) {
    // Null parts count as empty, and the joined key is cut to fit the buffer.
    Com_sprintf(key, sizeof(key), "%s_%s", package ? package : "", reference ? reference : "");
}
}  // namespace

const char *TX_GetString(const char *package, const char *reference) {
    char key[256];
    PackageKey(key, package, reference);
    return TX_GetString(key);
}

int TX_GetFlags(const char *key) {
    const TX_Entry_s *entry = txState.package.FindEntry(key ? key : "");
    return entry ? entry->flags : 0;
}

int TX_GetFlags(const char *package, const char *reference) {
    char key[256];
    PackageKey(key, package, reference);
    return TX_GetFlags(key);
}

int TX_GetNumFlags(void) { return (int)txState.package.FlagNames().size(); }

const char *TX_GetFlagName(int index) {
    const std::vector<std::string> &names = txState.package.FlagNames();
    // An index outside the list gives an empty string rather than null.
    return index >= 0 && (size_t)index < names.size() ? names[(size_t)index].c_str() : "";
}

int TX_GetFlagMask(const char *flagName) { return txState.package.GetFlagMask(flagName ? flagName : ""); }

int TX_GetNumLanguages(void) {
    // The search runs once and its result is kept, so folders added later are not noticed; while
    // nothing has been found, each call searches again.
    if (!txState.languagesAvailable.empty()) return (int)txState.languagesAvailable.size();
    std::string list;
    TX_BuildFileList("strings", list);
    while (const char *path = TX_GetFoundFile(list)) {
        std::string language = CTextorPackage::ExtractLanguageFromPath(path);
        bool seen = false;
        for (const std::string &known : txState.languagesAvailable) seen = seen || known == language;
        if (seen) continue;
        // English is put at the front, so it has index 0 whenever its folder exists.
        if (!K_stricmp(language.c_str(), "english"))
            txState.languagesAvailable.insert(txState.languagesAvailable.begin(), language);
        else
            txState.languagesAvailable.push_back(language);
    }
    return (int)txState.languagesAvailable.size();
}

const char *TX_GetLanguageName(int index) {
    // Called for its effect as well as its count: it fills languagesAvailable before the index is
    // used.
    int count = TX_GetNumLanguages();
    return index >= 0 && index < count ? txState.languagesAvailable[(size_t)index].c_str() : "";
}

const char *TX_GetLanguageDir(int index) {
    int count = TX_GetNumLanguages();
    return index >= 0 && index < count ? va("%s/%s", "strings", txState.languagesAvailable[(size_t)index].c_str())
                                       : "";
}

// Every load of a language is fatal, so this returns null or ends the process.
const char *TX_LoadLanguage(const char *language, kboolean decorate) {
    // A null or empty name returns before the clear, leaving the loaded strings as they are.
    if (!language || !*language) return nullptr;
    // Copied so that the name does not depend on the caller's string while files are being loaded.
    std::string wanted = language;
    txState.package.Clear(true);

    std::string list;
    TX_BuildFileList("strings", list);
    const char *error = nullptr;
    while (!error) {
        const char *found = TX_GetFoundFile(list);
        if (!found) break;
        std::string path = found;
        // The list covers the files of all languages; only those whose folder matches are loaded,
        // and the first error ends the loop.
        if (!K_stricmp(CTextorPackage::ExtractLanguageFromPath(path.c_str()), wanted.c_str()))
            error = TX_Load(path.c_str(), decorate, ktrue);
    }
    return error;
}

const char *TX_Load(const char *name, kboolean decorate, kboolean fatal) {
    std::string built;
    // A bare name is completed from the current language: "menu" with tx_language german becomes
    // "strings/german/menu.str". A name with a slash only gets the extension if it has none.
    if (!strchr(name, '/')) {
        built = "strings/";
        if (cvar_s *language = Cvar_FindVar("tx_language")) built += std::string(language->string) + "/";
    }
    built += name;
    char path[1000];
    K_strncpyz(path, built.c_str(), sizeof(path));
    COM_DefaultExtension(path, sizeof(path), ".str");

    // A path that does not fit the name buffers is refused rather than cut,
    // so a cut name can never be loaded in its place.
    const char *error = nullptr;
    // Both lengths are tested: built may have been cut when copied to path, and path may have
    // grown by the extension.
    if (built.size() > TX_MAX_PATH_CHARS || strlen(path) > TX_MAX_PATH_CHARS) {
        error = Error(Format("Path too long (more than %d characters)!", TX_MAX_PATH_CHARS));
    } else {
        error = TX_Load_Actual(path, decorate, false);
        if (!error) {
            char companion[MAX_KPATH];
            K_strncpyz(companion, path, sizeof(companion));
            char *dot = strrchr(companion, '.');
            // "ste" is written over the old extension in place, which fits only because that one
            // is also three characters long: menu.str leads to menu.ste. The companion is
            // optional, hence the speculative load.
            if (dot && strlen(dot + 1) == 3) {
                strcpy(dot + 1, "ste");
                error = TX_Load_Actual(companion, decorate, true);
            }
        }
    }
    if (error) {
        // A fatal load does not come back from here; otherwise the caller gets the error text.
        if (fatal) Com_Error(ERROR_DROP, "TX_Load(): Couldn't load \"%s\"!\n\nError: \"%s\"\n", path, error);
        Com_DPrintf("^3TX_Load(): Couldn't load \"%s\"!\n", path);
        return error;
    }
    return nullptr;
}

// Drops the entries but keeps flag names and masks, while TX_ShutDown drops those too.
void TX_NewLanguage(void) { txState.package.Clear(true); }

void TX_ShutDown(void) { txState.package.Clear(false); }

void TX_CheckForLanguageUpdates(void) {
    cvar_s *language = Cvar_FindVar("tx_language");
    if (!language || !language->modified) return;
    if (const char *error = TX_LoadLanguage(language->string, ktrue)) Com_Error(ERROR_DROP, "%s", error);
    // Cleared only after the load has succeeded, so the change is handled once.
    language->modified = kfalse;
}
