// The control's methods: argument checks in their order, the writability probe, the ZIP round
// trips and the result texts.
#include "cmpzip/CmpZip.h"
#include "cmpzip/EnCode.h"
#include "common/SystemConstants.h"
#include "tests/cmpzip/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

namespace {
using namespace testsupport;

// Lists entry names in archive order through libzip, or returns none if the file cannot be opened;
// zip_discard closes the archive without writing.
std::vector<std::string> entryNames(const std::string &zipFile)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t *archive = zip_open(zipFile.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.push_back(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

bool endsWith(const std::string &s, const std::string &tail)
{
    // Checking the size first keeps the compare from starting before the string's beginning.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Each test gets a new CmpZip and a fresh temporary directory.
class Control : public ::testing::Test {
protected:
    CmpZip control;
    TempDir dir;
};

TEST_F(Control, EmptyNamesGiveFiveBeforeAnythingIsTouched)
{
    writeFile(dir / "a", "a");
    std::string note;
    const std::string a = dir / "a";
    EXPECT_EQ(control.CompressFile("", dir / "x.zip"), 5);
    EXPECT_EQ(control.CompressFile(a, ""), 5);
    EXPECT_EQ(control.DeCompressFile("", dir.path()), 5);
    EXPECT_EQ(control.DeCompressFile(a, ""), 5);
    EXPECT_EQ(control.EnCode("", dir / "t", "p", note), 5);
    EXPECT_EQ(control.EnCode(a, "", "p", note), 5);
    EXPECT_EQ(control.DeCode("", dir / "t", "p", note), 5);
    EXPECT_EQ(control.DeCode(a, "", "p", note), 5);
    // Only a remains, so no call went past its empty-name check to create or delete a file.
    EXPECT_EQ(treeOf(dir.path()), std::set<std::string>{"a"});
}

TEST_F(Control, ArgumentChecksInOrder)
{
    writeFile(dir / "src.txt", "text");
    writeFile(dir / "ro.zip", "");
    setMode(dir / "ro.zip", 0444);
    ::mkdir((dir / "ro").c_str(), 0555);
    std::string note;

    // A wildcard that matches nothing counts as a missing source (1); a read-only target file
    // gives 3 and a read-only target folder gives 4.
    EXPECT_EQ(control.CompressFile(dir / "none.txt", dir / "x.zip"), 1);
    EXPECT_EQ(control.CompressFile(dir / "*.none", dir / "x.zip"), 1);
    EXPECT_EQ(control.CompressFile(dir / "src.txt", dir / "ro.zip"), 3);
    EXPECT_EQ(control.CompressFile(dir / "src.txt", dir / "ro/x.zip"), 4);

    // Decompression checks the source (1), then whether the folder exists (2), then whether it is
    // writable (4); for these checks the source need not be an archive.
    EXPECT_EQ(control.DeCompressFile(dir / "none.zip", dir / "nodir"), 1);
    EXPECT_EQ(control.DeCompressFile(dir / "src.txt", dir / "nodir"), 2);
    EXPECT_EQ(control.DeCompressFile(dir / "src.txt", dir / "ro"), 4);

    // The source is checked before the target, so a missing source gives 1 even with a read-only
    // target.
    EXPECT_EQ(control.EnCode(dir / "none.txt", dir / "ro.zip", "p", note), 1);
    EXPECT_EQ(control.EnCode(dir / "src.txt", dir / "ro.zip", "p", note), 3);

    // DeCode's target is a file path whose folder must exist: nodir/t gives 2.
    EXPECT_EQ(control.DeCode(dir / "none.k4n", dir / "nodir/t", "p", note), 1);
    EXPECT_EQ(control.DeCode(dir / "src.txt", dir / "nodir/t", "p", note), 2);
    EXPECT_EQ(control.DeCode(dir / "src.txt", dir / "ro/t", "p", note), 4);
}

// EnCode keeps the probe's quirk: the packed archive it deletes at the end was never made, so its
// deletion's 53 replaces the probe's result; a leftover of that name is deleted and the probe's
// result stands.
struct ProbeCase {
    const char *what;
    bool readOnlyFolder;     // probe gives 4
    bool unwritableProbe;    // probe gives 3: its file name is taken by a directory
    // A stale target.tmp present before the call; deleting it succeeds, so the probe's code is
    // kept.
    bool leftover;
    int expected;
};

class EnCodeProbe : public Control, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(EnCodeProbe, Result)
{
    const ProbeCase &c = GetParam();
    writeFile(dir / "src.txt", "text");
    ::mkdir((dir / "out").c_str(), 0755);
    const std::string target = dir / "out/t.k4n";
    // Target plus aa.tmp is the probe's path, so a directory there blocks the probe.
    if (c.unwritableProbe)
        ::mkdir((target + "aa.tmp").c_str(), 0755);
    if (c.leftover)
        writeFile(target + ".tmp", "old");
    // The folder is made read-only last, after the leftover has been written into it.
    if (c.readOnlyFolder)
        setMode(dir / "out", 0555);
    std::string note;
    EXPECT_EQ(control.EnCode(dir / "src.txt", target, "p", note), c.expected);
    // Whatever the code, neither the target nor the .tmp archive remains.
    EXPECT_FALSE(exists(target));
    EXPECT_FALSE(exists(target + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnCodeProbe,
    ::testing::Values(ProbeCase{"unwritable", false, true, false, 53},
                      ProbeCase{"unwritable_with_leftover", false, true, true, 3},
                      ProbeCase{"read_only_folder", true, false, false, 53},
                      ProbeCase{"read_only_folder_with_leftover", true, false, true, 4}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(Control, EnCodeIntoMissingFolderGives53)
{
    writeFile(dir / "src.txt", "text");
    std::string note;
    // A missing target folder gives 53 here, whereas DeCode gives 2 for the same case.
    EXPECT_EQ(control.EnCode(dir / "src.txt", dir / "nodir/t.k4n", "p", note), 53);
}

TEST_F(Control, EnCodeDeCodeRoundTripReplacesAndCleansUp)
{
    // 200000 bytes with mode 0755, so the round trip must carry both content and execute
    // permission.
    const std::string program = patternBytes(200000, 3);
    writeFile(dir / "prog.exe", program);
    setMode(dir / "prog.exe", 0755);
    // A stale out.k4n.tmp must be overwritten and then removed.
    writeFile(dir / "out.k4n.tmp", "stale archive of an earlier run");
    std::string note = "程式";
    ASSERT_EQ(control.EnCode(dir / "prog.exe", dir / "out.k4n", "K4N", note), 0);
    // The two-character note is padded with 60 spaces to 62 characters.
    EXPECT_EQ(note, "程式" + std::string(60, ' '));
    EXPECT_FALSE(exists(dir / "out.k4n.tmp"));
    EXPECT_FALSE(exists(dir / "out.k4naa.tmp"));

    ::mkdir((dir / "install").c_str(), 0755);
    writeFile(dir / "install/prog.exe", "old version, read-only");
    setMode(dir / "install/prog.exe", 0444);
    std::string decodedNote;
    // The target names a temporary path inside install; the archived prog.exe lands beside it and
    // replaces a read-only file, and nothing else is left there.
    ASSERT_EQ(control.DeCode(dir / "out.k4n", dir / "install/unzip.tmp", "K4N", decodedNote), 0);
    EXPECT_EQ(decodedNote, "程式");
    EXPECT_EQ(readFile(dir / "install/prog.exe"), program);
    EXPECT_EQ(modeOf(dir / "install/prog.exe"), 0755u);
    EXPECT_EQ(treeOf(dir / "install"), std::set<std::string>{"prog.exe"});
    EXPECT_TRUE(exists(dir / "out.k4n"));
}

TEST_F(Control, DeCodeFailuresLeaveNoArchive)
{
    writeFile(dir / "src.txt", "text");
    std::string note;
    ASSERT_EQ(control.EnCode(dir / "src.txt", dir / "c.k4n", "right", note), 0);
    ::mkdir((dir / "x").c_str(), 0755);

    // A plain text file gives 202, a wrong phrase gives 203, and a flipped last payload byte gives
    // 204.
    EXPECT_EQ(control.DeCode(dir / "src.txt", dir / "x/t", "right", note), 202);
    EXPECT_EQ(control.DeCode(dir / "c.k4n", dir / "x/t", "wrong", note), 203);
    std::string damaged = readFile(dir / "c.k4n");
    damaged.back() = char(damaged.back() ^ 0x40);
    writeFile(dir / "d.k4n", damaged);
    EXPECT_EQ(control.DeCode(dir / "d.k4n", dir / "x/t", "right", note), 204);
    // None of the failed decodes leaves anything in x.
    EXPECT_TRUE(treeOf(dir / "x").empty());
}

TEST_F(Control, DeCodeOfAContainerWithoutAnArchiveFailsAndCleansUp)
{
    writeFile(dir / "plain.txt", "not a zip archive");
    std::string note;
    // A container whose payload is not a ZIP archive passes every container check; DeCode then
    // fails with 9 when unpacking and cleans up.
    ASSERT_EQ(cmpzip::EncodeContainer(dir / "plain.txt", dir / "c.k4n", "p", note), 0);
    ::mkdir((dir / "x").c_str(), 0755);
    EXPECT_EQ(control.DeCode(dir / "c.k4n", dir / "x/t", "p", note), 9);
    EXPECT_TRUE(treeOf(dir / "x").empty());
}

TEST_F(Control, BareTargetNameLooksInTheCurrentFolder)
{
    writeFile(dir / "c.k4n", "anything");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::string note;
    // A bare target name is taken relative to the working directory, so with no unzip.tmp there
    // the result is 2.
    const int none = control.DeCode(dir / "c.k4n", "unzip.tmp", "p", note);
    ::mkdir("unzip.tmp", 0755);
    // Once a folder of that name exists, the existence check passes and the call gets further, to
    // 53.
    const int present = control.DeCode(dir / "c.k4n", "unzip.tmp", "p", note);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(none, 2);
    EXPECT_EQ(present, 53); // the folder of that name at the root does not exist
}

TEST_F(Control, CompressKeepsFolderNamesAndExtractionIsFlat)
{
    ::mkdir((dir / "tree").c_str(), 0755);
    ::mkdir((dir / "tree/sub").c_str(), 0755);
    writeFile(dir / "tree/top.txt", "top");
    writeFile(dir / "tree/sub/deep.txt", "deep");
    setMode(dir / "tree/sub/deep.txt", 0700);
    // A fixed date, even seconds: the archive's date resolution.
    struct utimbuf times{1588672800, 1588672800};
    ::utime((dir / "tree/top.txt").c_str(), &times);

    // A folder is no file; a wildcard matches the folder's files and its subfolders.
    EXPECT_EQ(control.CompressFile(dir / "tree", dir / "a.zip"), 1);
    ASSERT_EQ(control.CompressFile(dir / "tree/*", dir / "a.zip"), 0);
    const auto names = entryNames(dir / "a.zip");
    // The three entries are top.txt, sub/deep.txt and the sub/ folder entry.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const auto &n) { return endsWith(n, "tree/sub/deep.txt"); }));
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const auto &n) { return endsWith(n, "tree/sub/"); }));
    // Only the first entry is checked: its name has no leading slash.
    EXPECT_NE(names[0][0], '/');

    // Adding to an existing archive keeps what it has and replaces an entry of the same name.
    writeFile(dir / "extra.txt", "extra");
    // ex*.txt adds extra.txt, and adding it again by name replaces that entry, so the count goes
    // from 3 to 4, not 5.
    ASSERT_EQ(control.CompressFile(dir / "ex*.txt", dir / "a.zip"), 0);
    ASSERT_EQ(control.CompressFile(dir / "extra.txt", dir / "a.zip"), 0);
    EXPECT_EQ(entryNames(dir / "a.zip").size(), 4u);

    ::mkdir((dir / "x").c_str(), 0755);
    ASSERT_EQ(control.DeCompressFile(dir / "a.zip", dir / "x"), 0); // no trailing "/"
    // Extraction drops folder parts and folder entries, giving three flat files; deep.txt keeps
    // mode 0700 and top.txt keeps its modification time.
    EXPECT_EQ(treeOf(dir / "x"), (std::set<std::string>{"top.txt", "deep.txt", "extra.txt"}));
    EXPECT_EQ(readFile(dir / "x/deep.txt"), "deep");
    EXPECT_EQ(modeOf(dir / "x/deep.txt"), 0700u);
    struct stat st;
    ::stat((dir / "x/top.txt").c_str(), &st);
    EXPECT_EQ(st.st_mtime, times.modtime);
}

TEST_F(Control, DeCompressOfWhatIsNoArchiveFails)
{
    writeFile(dir / "page.zip", "<html><body>Not found</body></html>");
    // Only a nonzero result is required, not a particular code.
    EXPECT_NE(control.DeCompressFile(dir / "page.zip", dir.path() + "/"), 0);
}

TEST(ControlTexts, EveryCodeHasItsText)
{
    CmpZip control;
    const std::pair<int32_t, const char *> table[] = {
        {0, "工作完成"}, {1, "找不到檔案"}, {2, "找不到資料夾"}, {3, "此檔案不允許寫入"},
        {4, "此資料夾不允許寫入"}, {5, "檔案或目錄名稱不得為空值"}, {53, "目的檔請輸入路徑"},
        {101, "加密處理過程中發生錯誤"}, {201, "解密處理過程中發生錯誤"}, {202, "非本系統資料檔"},
        {203, "密碼不正確"}, {204, "檔案錯誤"}, {6, "其他錯誤"}, {9, "其他錯誤"}, {75, "其他錯誤"},
        {-1, "其他錯誤"}, {205, "其他錯誤"}, {INT32_MIN, "其他錯誤"}};
    // Codes without their own text, negatives and INT32_MIN included, share one fallback text, and
    // num must be left unchanged by the call.
    for (const auto &[code, text] : table) {
        int32_t num = code;
        EXPECT_EQ(control.ErrToString(num), text) << code;
        EXPECT_EQ(num, code);
    }
}

} // namespace
