// encode_vs_zip: time of EnCode of the mixed input over the time of "zip -9 -j -r" of the same
// input, in the same run. Below 1.0 EnCode is faster.
#include "bench/cmpzip/BenchSupport.h"
#include "cmpzip/CmpZip.h"

#include <algorithm>
#include <cstdio>

int main()
{
    const bench::MixedData data = bench::mixedData();
    const std::string out = bench::freshDir("k4n-bench-encode");
    CmpZip control;
    double zipBest = 1e9;
    double encodeBest = 1e9;
    for (int round = 0; round < 2; ++round) {
        bench::removeTree(out + "/ref.zip");
        bool ok = true;
        zipBest = std::min(zipBest, bench::seconds([&] {
            ok = bench::runProgram({"zip", "-9", "-j", "-r", "-q", out + "/ref.zip", data.inputDir});
        }));
        int32_t result = 0;
        encodeBest = std::min(encodeBest, bench::seconds([&] {
            std::string note;
            result = control.EnCode(data.inputDir + "/*", out + "/c.k4n", bench::kPassPhrase, note);
        }));
        if (!ok || result != 0) {
            std::fprintf(stderr, "zip %s, EnCode %d\n", ok ? "ok" : "failed", result);
            return 1;
        }
    }
    std::fprintf(stderr, "zip -9 %.2f s (%.1f MB), EnCode %.2f s (%.1f MB)\n", zipBest,
                 double(bench::fileSize(out + "/ref.zip")) / 1e6, encodeBest,
                 double(bench::fileSize(out + "/c.k4n")) / 1e6);
    std::printf("encode_vs_zip: %.2f\n", encodeBest / zipBest);
    bench::removeTree(out);
    return 0;
}
