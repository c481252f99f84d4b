// Extraction of hostile and damaged archives: nothing is ever written outside the extraction
// directory, only regular files appear in it, and damage gives a nonzero result.
#include "cmpzip/CmpMod.h"
#include "cmpzip/CmpZip.h"
#include "tests/cmpzip/TestSupport.h"
#include "tests/cmpzip/ZipBuilder.h"

#include <gtest/gtest.h>
#include <map>

namespace {
using namespace testsupport;

using Files = std::map<std::string, std::string>;

// Default limits ({}) and a null mangle extract the archive as built, at the default limits.
struct HostileCase {
    const char *what;
    std::vector<ZipEntry> entries;
    Files expected;          // what the extraction directory holds afterwards
    bool damaged;            // a nonzero result is required (otherwise 0)
    cmpzip::ExtractLimits limits = {};
    // Changes the built archive (cut it, replace it).
    std::string (*mangle)(const std::string &) = nullptr;
};

// Sets only name and data; every other field keeps ZipEntry's default.
ZipEntry entry(std::string name, std::string data)
{
    ZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// Takes the entry by value and returns it with unixMode set, so table rows can be written inline.
ZipEntry withMode(ZipEntry e, std::uint32_t mode)
{
    e.unixMode = mode;
    return e;
}

// 1003 bytes, so a declared size of 10 and a half-cut archive both fall inside the data.
const std::string kLong = std::string(1000, 'z') + "end";

std::vector<HostileCase> cases()
{
    std::vector<HostileCase> c;
    // Parent and absolute parts are cut, and each entry lands in x under its bare name.
    c.push_back({"parent_paths_are_cut", {entry("../evil.txt", "e"), entry("../../x/evil2.txt", "f")},
                 {{"evil.txt", "e"}, {"evil2.txt", "f"}}, false});
    c.push_back({"absolute_path_is_cut", {entry("/tmp/k4n-absolute.txt", "a")},
                 {{"k4n-absolute.txt", "a"}}, false});
    c.push_back({"backslash_paths_are_cut", {entry("..\\..\\win.txt", "w")}, {{"win.txt", "w"}}, false});
    // Dot names, names ending in a dot part and folder entries have no bare name, so only ok.txt
    // is written.
    c.push_back({"dot_names_are_skipped",
                 {entry(".", "1"), entry("..", "2"), entry("sub/..", "3"), entry("sub\\.", "4"),
                  entry("dir/", ""), entry("ok.txt", "ok")},
                 {{"ok.txt", "ok"}}, false});
    // 0120777 carries the symlink type bits; no link or file appears for it, and the next entry is
    // still extracted.
    c.push_back({"symlink_entry_makes_no_link",
                 {withMode(entry("link", "/etc/passwd"), 0120777), entry("after.txt", "after")},
                 {{"after.txt", "after"}}, false});
    // Both entries cut to the same bare name, so the later one overwrites the earlier.
    c.push_back({"same_bare_name_last_wins", {entry("a/same.txt", "first"), entry("b/same.txt", "second")},
                 {{"same.txt", "second"}}, false});
    {
        // 功 is A5 5C in CP950: its trail byte is a backslash, so splitting raw bytes would cut it.
        ZipEntry utf8 = entry("目錄/檔案.txt", "u");
        utf8.utf8Flag = true;
        // Unflagged names are read as CP950 before splitting on backslashes, while the flagged
        // entry is read as UTF-8.
        c.push_back({"big5_names_decoded_before_splitting",
                     {entry("\xA5\x5C.txt", "k"), entry("\xB8\xEA\xAE\xC6\\\xA5\x5C\xAF\xE0.txt", "n"), utf8},
                     {{"功.txt", "k"}, {"功能.txt", "n"}, {"檔案.txt", "u"}}, false});
    }
    // 0106755 carries setuid and setgid; the loop below checks that no bit of 07000 remains.
    c.push_back({"special_mode_bits_dropped", {withMode(entry("tool", "#!/bin/sh\n"), 0106755)},
                 {{"tool", "#!/bin/sh\n"}}, false});
    // Two 600000-byte entries total 1200000 bytes, over the 1000000-byte limit, so the call fails
    // and x must stay empty.
    c.push_back({"bomb_over_byte_limit", {entry("zeros1", std::string(600000, '\0')),
                                           entry("zeros2", std::string(600000, '\0'))},
                 {}, true, {1000000, 100}});
    // Three entries exceed the entry limit of 2.
    c.push_back({"bomb_over_entry_limit", {entry("a", "1"), entry("b", "2"), entry("c", "3")},
                 {}, true, {1000000, 2}});
    {
        ZipEntry longer = entry("longer.txt", kLong);
        longer.declaredSize = 10;
        ZipEntry shorter = entry("shorter.txt", "short");
        shorter.declaredSize = 5000;
        // Declared sizes that disagree with the data in either direction count as damage and leave
        // no file.
        c.push_back({"data_longer_than_declared", {longer}, {}, true});
        c.push_back({"data_shorter_than_declared", {shorter}, {}, true});
        ZipEntry stored = entry("stored.txt", kLong);
        stored.deflate = false;
        stored.declaredSize = 10; // reads stop at 10 bytes, where the checksum cannot hold
        c.push_back({"stored_data_longer_than_declared", {stored}, {}, true});
    }
    {
        ZipEntry bad = entry("bad.txt", "payload");
        bad.crc = 0x12345678;
        // The bad checksum fails the call, yet the good entry after it is still extracted and the
        // bad one is not kept.
        c.push_back({"checksum_failure_then_good_entry", {bad, entry("good.txt", "good")},
                     {{"good.txt", "good"}}, true});
    }
    // Cutting the bytes in half loses the central directory at the end of the archive.
    c.push_back({"truncated_archive", {entry("a.txt", kLong), entry("b.txt", kLong)}, {}, true, {},
                 [](const std::string &zip) { return zip.substr(0, zip.size() / 2); }});
    c.push_back({"html_page", {}, {}, true, {}, [](const std::string &) {
                     return std::string("<!DOCTYPE html><html><body>502 Bad Gateway</body></html>");
                 }});
    return c;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, StaysInsideAndReportsDamage)
{
    const HostileCase &c = GetParam();
    TempDir root;
    ::mkdir((root / "x").c_str(), 0755);
    writeFile(root / "outside.txt", "outside");
    std::string zip = buildZip(c.entries);
    if (c.mangle)
        zip = c.mangle(zip);
    writeFile(root / "a.zip", zip);
    // Afterwards the tree may differ from this snapshot only by the expected files in x.
    const auto before = treeOf(root.path());

    const std::int32_t result = cmpzip::UnzipArchive(root / "a.zip", root / "x/", c.limits);
    if (c.damaged)
        EXPECT_NE(result, 0);
    else
        EXPECT_EQ(result, 0);

    auto after = treeOf(root.path());
    for (const auto &[name, content] : c.expected)
        after.erase("x/" + name);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(exists("/tmp/k4n-absolute.txt"));
    EXPECT_EQ(readFile(root / "outside.txt"), "outside");

    Files extracted;
    for (const auto &name : treeOf(root / "x")) {
        struct stat st;
        // lstat reports a link as a link, so any symlink in x fails the regular-file check.
        ASSERT_EQ(::lstat((root / ("x/" + name)).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07000, 0u) << name;
        extracted[name] = readFile(root / ("x/" + name));
    }
    EXPECT_EQ(extracted, c.expected);

    // The same bytes from memory behave alike.
    TempDir again;
    // Extracting the same bytes from memory, into another fresh directory with the same limits,
    // must agree on failure or success.
    EXPECT_EQ(cmpzip::unzipArchiveFromMemory(zip.data(), zip.size(), again.path(), c.limits) != 0,
              c.damaged);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(Extract, ExistingLinkIsReplacedNotWrittenThrough)
{
    TempDir root;
    ::mkdir((root / "x").c_str(), 0755);
    writeFile(root / "victim", "untouched");
    // x/prog starts as a link to victim, and extraction must put a regular 0755 file in its place.
    ASSERT_EQ(::symlink((root / "victim").c_str(), (root / "x/prog").c_str()), 0);
    const std::string zip = buildZip({withMode(entry("prog", "new program"), 0100755)});
    writeFile(root / "a.zip", zip);

    CmpZip control;
    ASSERT_EQ(control.DeCompressFile(root / "a.zip", root / "x"), 0);
    struct stat st;
    ASSERT_EQ(::lstat((root / "x/prog").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(readFile(root / "x/prog"), "new program");
    EXPECT_EQ(readFile(root / "victim"), "untouched");
}

TEST(Extract, BareNames)
{
    // The bare name is the part after the last slash or backslash; ".", "..", an empty name and a
    // trailing separator give an empty name, while "..." and dot files are kept.
    const std::pair<std::string, std::string> table[] = {
        {"a.txt", "a.txt"}, {"d/a.txt", "a.txt"}, {"d\\a.txt", "a.txt"}, {"d/", ""},
        {".", ""}, {"..", ""}, {"d/..", ""}, {"", ""}, {"...", "..."}, {".hidden", ".hidden"}};
    for (const auto &[name, bare] : table)
        EXPECT_EQ(cmpzip::bareEntryName(name), bare) << name;
}

} // namespace
