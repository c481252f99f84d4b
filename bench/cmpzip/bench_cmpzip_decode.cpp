// decode_vs_unzip: time of DeCode of a container holding a realistic 50 MB mixed ZIP over the
// time of "unzip -o -j" of the same ZIP, in the same run. Below 1.0 DeCode is faster.
#include "bench/cmpzip/BenchSupport.h"
#include "cmpzip/CmpZip.h"

#include <algorithm>
#include <cstdio>

int main()
{
    const bench::MixedData data = bench::mixedData();
    const std::string unzipDir = bench::freshDir("k4n-bench-unzip");
    const std::string decodeDir = bench::freshDir("k4n-bench-decode");
    CmpZip control;
    double unzipBest = 1e9;
    double decodeBest = 1e9;
    // Alternating rounds, best of each: the machine is shared, and overwriting is part of both.
    for (int round = 0; round < 5; ++round) {
        bool ok = true;
        unzipBest = std::min(unzipBest, bench::seconds([&] {
            ok = bench::runProgram({"unzip", "-o", "-j", "-qq", data.zip, "-d", unzipDir});
        }));
        int32_t result = 0;
        decodeBest = std::min(decodeBest, bench::seconds([&] {
            std::string note;
            result = control.DeCode(data.container, decodeDir + "/unzip.tmp", bench::kPassPhrase, note);
        }));
        if (!ok || result != 0) {
            std::fprintf(stderr, "unzip %s, DeCode %d\n", ok ? "ok" : "failed", result);
            return 1;
        }
    }
    std::fprintf(stderr, "unzip %.3f s, DeCode %.3f s\n", unzipBest, decodeBest);
    std::printf("decode_vs_unzip: %.2f\n", decodeBest / unzipBest);
    bench::removeTree(unzipDir);
    bench::removeTree(decodeDir);
    return 0;
}
