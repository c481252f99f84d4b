// The unpack tool: its command-line rules in-process, and the real program run as a process
// with its message sent to standard error.
#include "unpack/UnpackTool.h"

#include "cmpzip/CmpZip.h"
#include "common/SystemConstants.h"
#include "tests/cmpzip/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <map>
#include <gtest/gtest.h>

namespace {
using namespace testsupport;

// The default pass phrase as a std::string, the form makeContainer and CmpZip take.
const std::string kPassPhrase(qmr::kDefaultArchivePassPhrase);

TEST(UnpackCommandLine, PathAndTarget)
{
    // Each pair is an argument list and the path it gives. Arguments are joined with single spaces
    // and every quote is removed, so two separate paths become one path, and a lone pair of quotes
    // becomes an empty path.
    const std::pair<std::vector<std::string>, std::string> paths[] = {
        {{}, ""},
        {{"/d/c.k4n"}, "/d/c.k4n"},
        {{"\"/my files/c.k4n\""}, "/my files/c.k4n"},
        {{"/my", "files/c.k4n"}, "/my files/c.k4n"},
        {{"/a.k4n", "/b.k4n"}, "/a.k4n /b.k4n"},
        {{"\"\""}, ""}};
    for (const auto &[arguments, path] : paths)
        EXPECT_EQ(unpack::containerPathFrom(arguments), path);
    // The target keeps the directory part, trailing slash included; a bare name gives plain
    // "unzip.tmp".
    EXPECT_EQ(unpack::targetNameFor("/d/e/c.k4n"), "/d/e/unzip.tmp");
    EXPECT_EQ(unpack::targetNameFor("c.k4n"), "unzip.tmp");
    EXPECT_EQ(unpack::failureMessage(202), "錯誤發生 :\r\n非本系統資料檔");
}

// exitCode stays -1 and message stays empty when the program does not finish in time.
struct ProgramRun {
    int exitCode = -1;
    std::string message;
};

using Files = std::map<std::string, std::string>;

// home is given to the program as QMR_HOME and holds its work folder; files holds the containers
// under test.
class UnpackProgram : public ::testing::Test {
protected:
    // A container of a ZIP of the given files, made in a work folder.
    void makeContainer(const std::string &container, const Files &files,
                       const std::string &pass = kPassPhrase)
    {
        const std::string work = home / "work";
        ::mkdir(work.c_str(), 0755);
        for (const auto &[name, content] : files)
            writeFile(work + "/" + name, content);
        CmpZip control;
        std::string note;
        // The wildcard packs every file in the work folder, so the files are deleted afterwards;
        // otherwise they would end up in the next container made in this fixture.
        ASSERT_EQ(control.EnCode(work + "/*", container, pass, note), 0);
        for (const auto &[name, content] : files)
            ::unlink((work + "/" + name).c_str());
    }

    ProgramRun run(const QStringList &arguments, const std::string &workingDir = {})
    {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QMR_HOME"), QString::fromStdString(home.path()));
        // This variable makes the program write its message to standard error, where run can read
        // it.
        env.insert(QStringLiteral("QMR_UNPACK_MESSAGES"), QStringLiteral("stderr"));
        process.setProcessEnvironment(env);
        if (!workingDir.empty())
            process.setWorkingDirectory(QString::fromStdString(workingDir));
        process.start(QStringLiteral(UNZIPK4N_PATH), arguments);
        ProgramRun result;
        // Waits at most 30 seconds; a program still running then leaves the result at its
        // defaults.
        if (!process.waitForFinished(30000))
            return result;
        result.exitCode = process.exitCode();
        result.message = process.readAllStandardError().toStdString();
        return result;
    }

    TempDir home;
    TempDir files;
};

QString q(const std::string &s) { return QString::fromStdString(s); }

// Every failure must still end with exit code 0 and print the error header, CR LF, and that case's
// text.
TEST_F(UnpackProgram, FailuresShowTheirMessage)
{
    writeFile(files / "plain.txt", "not a container");
    makeContainer(files / "a.k4n", {{"a.txt", "a"}});
    makeContainer(files / "other.k4n", {{"a.txt", "a"}}, "another pass phrase");
    std::string damaged = readFile(files / "a.k4n");
    // Flipping the lowest bit of the last byte damages the container without changing its size.
    damaged.back() = char(damaged.back() ^ 1);
    writeFile(files / "damaged.k4n", damaged);

    const struct {
        const char *what;
        QStringList arguments;
        std::string workingDir;
        std::string text;
    } table[] = {
        {"empty command line", {}, {}, "檔案或目錄名稱不得為空值"},
        {"missing file", {q(files / "none.k4n")}, {}, "找不到檔案"},
        {"two paths are one missing path", {q(files / "a.k4n"), q(files / "a.k4n")}, {}, "找不到檔案"},
        {"bare name without unzip.tmp here", {QStringLiteral("a.k4n")}, files.path(), "找不到資料夾"},
        {"not a container", {q(files / "plain.txt")}, {}, "非本系統資料檔"},
        {"other pass phrase", {q(files / "other.k4n")}, {}, "密碼不正確"},
        {"damaged", {q(files / "damaged.k4n")}, {}, "檔案錯誤"},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = run(c.arguments, c.workingDir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.message, "錯誤發生 :\r\n" + c.text);
    }
    // After all the failures, the folder must hold only the four input files: no unzip.tmp and no
    // extracted files.
    EXPECT_EQ(treeOf(files.path()),
              (std::set<std::string>{"plain.txt", "a.k4n", "other.k4n", "damaged.k4n"}));
}

// A folder name with two spaces in a row and a non-ASCII container name test that one quoted
// argument passes through unchanged.
TEST_F(UnpackProgram, UnpacksBesideItselfSilently)
{
    const std::string folder = files / "my  documents";
    ::mkdir(folder.c_str(), 0755);
    makeContainer(folder + "/附件.k4n", {{"report.txt", "new report"}, {"data.bin", "\x01\x02"}});
    writeFile(folder + "/report.txt", "old report");
    const std::string container = readFile(folder + "/附件.k4n");

    // Quoted as the desktop passes it: spaces inside are kept, even two in a row.
    const ProgramRun r = run({q("\"" + folder + "/附件.k4n\"")});
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(folder + "/report.txt"), "new report");
    EXPECT_EQ(readFile(folder + "/data.bin"), "\x01\x02");
    // Extraction overwrites report.txt, leaves the container untouched and adds only data.bin; no
    // unzip.tmp is left behind.
    EXPECT_EQ(readFile(folder + "/附件.k4n"), container);
    EXPECT_EQ(treeOf(folder), (std::set<std::string>{"附件.k4n", "report.txt", "data.bin"}));
}

TEST_F(UnpackProgram, PathSplitOverArgumentsIsJoined)
{
    const std::string folder = files / "a b";
    ::mkdir(folder.c_str(), 0755);
    makeContainer(folder + "/c.k4n", {{"x.txt", "x"}});
    // "files/a" and "b/c.k4n" are joined with one space into "files/a b/c.k4n", the real
    // container.
    const ProgramRun r = run({q(files / "a"), q("b/c.k4n")});
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(readFile(folder + "/x.txt"), "x");
}

TEST_F(UnpackProgram, PassPhraseComesFromTheInstallConfiguration)
{
    makeContainer(files / "c.k4n", {{"x.txt", "x"}}, "Site-Specific-Phrase-001");
    // Without a configuration file in QMR_HOME the default phrase is used and fails; with
    // ArchivePassPhrase set in qmr.conf the same container unpacks.
    EXPECT_EQ(run({q(files / "c.k4n")}).message, "錯誤發生 :\r\n密碼不正確");
    writeFile(home / "qmr.conf", "[General]\nArchivePassPhrase=Site-Specific-Phrase-001\n");
    EXPECT_EQ(run({q(files / "c.k4n")}).message, "");
    EXPECT_EQ(readFile(files / "x.txt"), "x");
}

} // namespace
