// The string package and its file parser (see textor_interface.h for the
// entry points and the file routines).
//
// Package file format, one keyword per line in the first column (compared
// case-insensitively over the keyword's length):
//   VERSION 1
//   REFERENCE KEY_NAME
//   FLAGS FLAG_A FLAG_B
//   LANG_ENGLISH "text, \n for a line feed"
//   ENDMARKER
// "//" outside double quotes starts a comment; CONFIG, FILENOTES and NOTES
// lines are ignored. Entries are keyed "<FILE>_<REFERENCE>".
//
// Threading: one thread. The Filename_ helpers return static 64-byte buffers.
#pragma once

#include "filesystem/textor_interface.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One localised string.
struct TX_Entry_s {
    std::string text;           // what look-ups return
    std::string decoratedText;  // "[text]" or "[#same]", built only while decorating
    int32_t flags = 0;          // OR of the bits of its FLAGS names
};

class CTextorPackage {
public:
    CTextorPackage() { Clear(false); }

    // Empties the entries; unless changingLanguages, also the flag names and
    // masks. Clears the end marker, current reference and English text.
    void Clear(bool changingLanguages);
    // Starts a file: its reference (name without directory or extension,
    // upper-cased), its language (the directory holding it) and decoration.
    void SetupNewFileParse(const char *path, bool decorate);
    // Reads the next line at cursor (before end) into line, trailing white
    // space and comments removed; false at the end of the data. line holds
    // the whole line, however long: callers check TX_MAX_LINE_CHARS.
    bool ReadLine(const char *&cursor, const char *end, std::string &line, size_t &rawLength) const;
    // Parses every line of a file image (after SetupNewFileParse); null or
    // the first error text.
    const char *ParseLines(const char *data, int length);
    // One non-empty line: null or an error text.
    const char *ParseLine(const char *line);
    void AddEntry(const char *reference);
    void AddFlagReference(const char *reference, const char *flagName);
    void SetString(const char *reference, const char *text, bool english);
    int GetFlagMask(const char *flagName) const;

    // True (cursor past the keyword and a following run of blanks and tabs)
    // when the text at cursor begins with keyword, any case.
    static bool CheckLineForKeyword(const char *keyword, const char *&cursor);
    // Cuts line at its first "//" outside double quotes, with the white space
    // before it.
    static void REMKill(std::string &line);
    const char *GetCurrentReference_ParseOnly() const { return m_strCurrentReference.c_str(); }

    // Paths of at most TX_MAX_PATH_CHARS characters (longer ones are cut);
    // each returns its own static buffer.
    static const char *Filename_PathOnly(const char *path);       // "" without a separator
    static const char *Filename_WithoutExt(const char *path);
    static const char *Filename_WithoutPath(const char *path);
    static const char *ExtractLanguageFromPath(const char *path);  // shares WithoutPath's buffer

    // Read-only views for the entry points.
    const TX_Entry_s *FindEntry(const std::string &key) const;
    bool EndMarkerSeen() const { return m_bEndMarkerFound_ParseOnly; }
    bool Decorating() const { return m_bLoadDebug; }
    const std::vector<std::string> &FlagNames() const { return m_vstrFlagNames; }

private:
    std::string EntryKey(const char *reference) const;
    TX_Entry_s *FindEntryForReference(const char *reference);

    bool m_bEndMarkerFound_ParseOnly = false;
    std::string m_strCurrentReference;
    std::string m_strCurrentEntryEnglish;
    std::string m_strCurrentFileRef;
    std::string m_strLoadingLanguage;
    bool m_bLoadingEnglish = false;
    std::map<std::string, TX_Entry_s> m_Entries;  // byte-wise key order
    bool m_bLoadDebug = false;                     // decorate
    std::vector<std::string> m_vstrFlagNames;      // order of first appearance
    std::map<std::string, int32_t> m_FlagMasks;
};

// The string-package state (one instance, textor_ingame.cpp).
struct txState_s {
    CTextorPackage package;
    std::vector<std::string> languagesAvailable;  // built once, never cleared
    int filesFound;                               // TX_BuildFileList's last count
};
extern txState_s txState;

// The leet transform stored English texts get while sp_leet is 42; returns a
// static copy.
const char *Leetify(const char *text);
