// The file digest: MD5 of an optional prefix and the first `length` bytes of
// a file read through the filesystem, as 32 upper-case hexadecimal digits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/common.h"
#include "common/md5.h"
#include "filesystem/files.h"
#include "tests/platform/run_in_child.h"

namespace {

// Files written to a temporary directory are digested through the game filesystem, and the results
// are compared with digests computed here directly in memory. The filesystem work runs inside
// RunInChild, which returns all results as one string separated by bars. This helper supplies the
// expected values in upper case; its buffer holds 32 digits and the terminator that snprintf
// writes after each pair.
std::string Md5Upper(const std::string &data) {
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, (const unsigned char *)data.data(), (unsigned)data.size());
    unsigned char d[16];
    MD5Final(&ctx, d);
    char hex[33];
    for (int i = 0; i < 16; i++) snprintf(hex + 2 * i, 3, "%02X", d[i]);
    return hex;
}

TEST(Md5File, DigestsPrefixAndLengthOfAFile) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/corvane-md5-XXXXXX";
    std::string root = mkdtemp(tmpl);
    mkdir((root + "/base").c_str(), 0755);
    std::ofstream(root + "/base/mpdefault.cfg") << "\n";
    std::string content;
    // The cast keeps the low 8 bits, so the content includes zero bytes and values above 127 and
    // cannot be handled as text.
    for (int i = 0; i < 5000; i++) content += (char)(i * 7);  // spans several read chunks
    std::ofstream(root + "/file.bin", std::ios::binary) << content;
    std::ofstream(root + "/empty.bin");

    std::string got = RunInChild([&] {
        // Both paths must be set before FS_InitFilesystem, which builds its search paths from
        // them.
        Cvar_Get("fs_basepath", root.c_str(), CVAR_INIT);
        Cvar_Get("fs_homepath", root.c_str(), CVAR_INIT);
        FS_InitFilesystem();
        std::string r;
        // A length of 0 means the whole file. Each result is copied into r before the next call.
        r += std::string(Com_MD5File("file.bin", 0, nullptr, 0)) + "|";
        r += std::string(Com_MD5File("file.bin", 99999, nullptr, 0)) + "|";  // longer than the file: all of it
        r += std::string(Com_MD5File("file.bin", 10, nullptr, 0)) + "|";
        r += std::string(Com_MD5File("file.bin", 0, "key", 3)) + "|";
        r += std::string(Com_MD5File("file.bin", 0, "", 3)) + "|";  // empty prefix: ignored
        r += std::string(Com_MD5File("missing.bin", 0, nullptr, 0)) + "|";
        r += std::string(Com_MD5File("empty.bin", 0, nullptr, 0)) + "|";
        return r;
    });
    std::string whole = Md5Upper(content);
    // The three closing bars separate two empty results: a missing file and an empty file both
    // give an empty string, not the MD5 of no data.
    EXPECT_EQ(got, whole + "|" + whole + "|" + Md5Upper(content.substr(0, 10)) + "|" + Md5Upper("key" + content) +
                       "|" + whole + "|||");
    // EXPECT_EQ does not stop the test on a mismatch, so the directory is removed in that case
    // too.
    std::filesystem::remove_all(root);
}

}  // namespace
