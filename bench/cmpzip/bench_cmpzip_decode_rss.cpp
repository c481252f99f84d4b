// decode_peak_rss_mb: peak resident memory, in MiB, of a process that runs one DeCode of the
// mixed container. Goal: the payload size + 32 MiB at most.
#include "bench/cmpzip/BenchSupport.h"
#include "cmpzip/CmpZip.h"

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
        CmpZip control;
        std::string note;
        return control.DeCode(argv[2], std::string(argv[3]) + "/unzip.tmp", bench::kPassPhrase, note);
    }
    const bench::MixedData data = bench::mixedData();
    const std::string out = bench::freshDir("k4n-bench-rss");
    // A fresh process, so that nothing of this one counts.
    std::string self = "/proc/self/exe";
    char *args[] = {argv[0], const_cast<char *>("--decode"), const_cast<char *>(data.container.c_str()),
                    const_cast<char *>(out.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0)
        return 1;
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "DeCode failed\n");
        return 1;
    }
    const double payloadMb = double(bench::fileSize(data.zip)) / 1048576.0;
    const double peakMb = double(usage.ru_maxrss) / 1024.0;
    std::fprintf(stderr, "payload %.1f MiB, goal at most %.1f MiB\n", payloadMb, payloadMb + 32);
    std::printf("decode_peak_rss_mb: %.1f\n", peakMb);
    bench::removeTree(out);
    return 0;
}
