// Writer of localised string-package files (".str" and ".ste") for tests.
//
//   StrPackageWriter().Reference("HELLO").Text("ENGLISH", "Hello").EndMarker().Str()
//
// gives the header lines (VERSION, CONFIG, FILENOTES), then "REFERENCE HELLO",
// "LANG_ENGLISH \"Hello\"" and "ENDMARKER". Raw lines let a test put any
// malformed line at any place.
#pragma once

#include <string>

namespace corvane_test {

class StrPackageWriter {
public:
    // Starts with the usual header lines unless header is false.
    explicit StrPackageWriter(bool header = true);

    StrPackageWriter &Reference(const std::string &reference);
    StrPackageWriter &Flags(const std::string &words);
    // LANG_<language> "text"
    StrPackageWriter &Text(const std::string &language, const std::string &text);
    StrPackageWriter &Line(const std::string &raw);
    StrPackageWriter &EndMarker();

    const std::string &Str() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace corvane_test
