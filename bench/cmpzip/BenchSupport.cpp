/*
 * Builds the shared benchmark input once and reuses it. A seeded generator writes text files and
 * random-byte files, then copies of this machine's program files are added, and the folder is
 * zipped and turned into a container with kPassPhrase. mixedData hands back the stored paths
 * whenever the container already exists, and otherwise rebuilds everything, exiting the process on
 * failure. The remaining helpers give a per-process scratch folder, remove a tree, run a program
 * without a shell, and read a file size that is 0 on error.
 */
#include "bench/cmpzip/BenchSupport.h"

#include "cmpzip/CmpMod.h"
#include "cmpzip/EnCode.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that each child gets this process's environment.
extern char **environ;

namespace bench {

namespace stdfs = std::filesystem;

namespace {
std::string dataRoot()
{
    // Linux only. An executable at /x/build/bench/foo puts its data in /x/build/bench-data.
    const stdfs::path exe = stdfs::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "bench-data").string();
}

// A xorshift64 step with shifts 13, 7 and 17. A zero state stays zero for ever, so the seed must
// be nonzero.
struct Random {
    std::uint64_t x;
    std::uint64_t next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

void writeBytes(const std::string &path, const std::string &bytes)
{
    // Open and write failures are not reported here; a missing file only shows later.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Appends random words, each followed by CRLF (about one time in twelve), a comma or a space,
// until the text is at least size bytes. It then cuts to exactly size, which can split a multibyte
// UTF-8 word at the end.
std::string text(Random &r, std::size_t size)
{
    static const char *words[] = {
        "transfer", "job", "record", "upload", "status", "item", "attachment", "server", "date",
        "amount", "account", "customer", "invoice", "branch", "total", "remark", "batch", "code",
        "0001", "2024/05/06", "NT$", "approved", "pending", "rejected", "業務", "資料", "傳輸",
        "系統", "附件", "金額", "日期", "客戶", "帳號", "處理", "完成", "the", "of", "and", "to"};
    const std::size_t count = sizeof words / sizeof *words;
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
        out += words[r.next() % count];
        out += (r.next() % 12 == 0) ? "\r\n" : (r.next() % 5 == 0 ? "," : " ");
    }
    out.resize(size);
    return out;
}

// Program files of this machine, as the archives carry programs: the largest shared libraries
// and executables up to a total size, in a fixed order.
void copyPrograms(const std::string &dir, std::uint64_t budget)
{
    std::vector<std::pair<std::uint64_t, stdfs::path>> files;
    for (const char *root : {"/usr/lib/x86_64-linux-gnu", "/usr/bin"}) {
        std::error_code ec;
        for (const auto &e : stdfs::directory_iterator(root, ec)) {
            // Errors while iterating are swallowed through ec. Symlinks and anything that is not a
            // regular file are skipped.
            if (!e.is_regular_file(ec) || e.is_symlink(ec))
                continue;
            const auto size = e.file_size(ec);
            // Only files strictly between 200,000 and 12,000,000 bytes are kept.
            if (size > 200000 && size < 12000000)
                files.push_back({size, e.path()});
        }
    }
    // Sorted ascending by size, then path, and walked from the largest. The loop stops once total
    // reaches the budget, so the final total can go over it by less than one file. A failed copy
    // adds nothing, but n still advances. The prog<n>_ prefix keeps equal names from the two roots
    // apart.
    std::sort(files.begin(), files.end());
    std::uint64_t total = 0;
    int n = 0;
    for (auto it = files.rbegin(); it != files.rend() && total < budget; ++it) {
        std::error_code ec;
        stdfs::copy_file(it->second, dir + "/prog" + std::to_string(n++) + "_" +
                                         it->second.filename().string(), ec);
        if (!ec)
            total += it->first;
    }
}
} // namespace

std::string freshDir(const std::string &name)
{
    // The process id suffix gives each running benchmark its own folder. Anything left at that
    // path is removed first.
    const std::string path = (stdfs::temp_directory_path() / name).string() + "." +
                             std::to_string(::getpid());
    std::error_code ec;
    stdfs::remove_all(path, ec);
    // This overload throws on failure, unlike the ec calls around it.
    stdfs::create_directories(path);
    return path;
}

void removeTree(const std::string &path)
{
    std::error_code ec;
    stdfs::remove_all(path, ec);
}

bool runProgram(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for args[0]. A spawn error returns before any wait.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // False when the child was killed by a signal or exited nonzero.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint64_t fileSize(const std::string &path)
{
    std::error_code ec;
    const auto size = stdfs::file_size(path, ec);
    // A missing or unreadable file reads as size 0.
    return ec ? 0 : size;
}

MixedData mixedData()
{
    const std::string root = dataRoot();
    MixedData data{root + "/input", root + "/mixed.zip", root + "/mixed.k4n"};
    // The container is the only thing checked. A build that stopped before writing it is redone
    // from scratch below.
    if (stdfs::exists(data.container))
        return data;
    std::fprintf(stderr, "making the benchmark data in %s (once)\n", root.c_str());
    std::error_code ec;
    stdfs::remove_all(root, ec);
    stdfs::create_directories(data.inputDir + "/small");
    // The fixed seed makes the generated files the same on every rebuild. The copied programs
    // still depend on the machine.
    Random r{0x9E3779B97F4A7C15ull};
    // 1,000 small text files of 1,000 to 7,999 bytes each.
    for (int i = 0; i < 1000; ++i)
        writeBytes(data.inputDir + "/small/item" + std::to_string(i) + ".txt",
                   text(r, 1000 + r.next() % 7000));
    for (int i = 0; i < 8; ++i)
        writeBytes(data.inputDir + "/report" + std::to_string(i) + ".csv", text(r, 4000000));
    for (int i = 0; i < 5; ++i) {
        std::string packed(4000000, '\0');
        // The top byte of each generator output fills 4,000,000 bytes that compress poorly.
        for (auto &b : packed)
            b = char(r.next() >> 56);
        writeBytes(data.inputDir + "/scan" + std::to_string(i) + ".jpg", packed);
    }
    // Program copies are added until about 48,000,000 bytes.
    copyPrograms(data.inputDir, 48000000);

    if (cmpzip::ZipFiles(data.zip, data.inputDir + "/*") != 0) {
        std::fprintf(stderr, "cannot make %s\n", data.zip.c_str());
        std::exit(1);
    }
    std::string note = "bench";
    if (cmpzip::EncodeContainer(data.zip, data.container, kPassPhrase, note) != 0) {
        std::fprintf(stderr, "cannot make %s\n", data.container.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "input %s, zip %.1f MB\n", data.inputDir.c_str(),
                 double(fileSize(data.zip)) / 1e6);
    return data;
}

} // namespace bench
