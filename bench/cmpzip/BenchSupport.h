// Shared pieces of the archive library's benchmarks: a realistic mixed input and its ZIP archive
// and container (made once and kept beside the build), timing, and running the reference tools.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The folder with the input files, the ZIP archive of it ("mixed.zip", about 50 MB: text,
// program files, compressed data and a thousand small files) and its container
// ("mixed.k4n", made with kPassPhrase). Made on first use under the build's bench-data folder.
struct MixedData {
    std::string inputDir;
    std::string zip;
    std::string container;
};
inline constexpr const char *kPassPhrase = "bench-pass-phrase";
MixedData mixedData();

// A fresh empty directory; removed by removeTree.
std::string freshDir(const std::string &name);
void removeTree(const std::string &path);

// Runs a program with arguments (no shell) and waits; false when it fails.
bool runProgram(const std::vector<std::string> &argv);

// Seconds taken by work.
template <typename Work>
double seconds(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t fileSize(const std::string &path);

} // namespace bench
