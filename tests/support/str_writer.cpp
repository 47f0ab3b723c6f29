// Writer of localised string-package files for tests.
#include "str_writer.h"

namespace corvane_test {

StrPackageWriter::StrPackageWriter(bool header) {
    if (header) m_text = "VERSION 1\nCONFIG tools/strings.cfg\nFILENOTES \"\"\n";
}

// The leading newline leaves a blank line between entries; returning the writer itself lets calls
// be chained.
StrPackageWriter &StrPackageWriter::Reference(const std::string &reference) {
    m_text += "\nREFERENCE " + reference + "\n";
    return *this;
}

StrPackageWriter &StrPackageWriter::Flags(const std::string &words) {
    m_text += "FLAGS " + words + "\n";
    return *this;
}

// The text goes between the quotes unescaped, so a quote or newline in it reaches the file raw,
// which a test can use for malformed input.
StrPackageWriter &StrPackageWriter::Text(const std::string &language, const std::string &text) {
    m_text += "LANG_" + language + " \"" + text + "\"\n";
    return *this;
}

StrPackageWriter &StrPackageWriter::Line(const std::string &raw) {
    m_text += raw + "\n";
    return *this;
}

StrPackageWriter &StrPackageWriter::EndMarker() {
    m_text += "\nENDMARKER\n";
    return *this;
}

}  // namespace corvane_test
