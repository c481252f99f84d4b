// Extracting arbitrary bytes as a ZIP archive: never a crash, and nothing but regular files inside
// the extraction directory, whatever the archive says.
#include "cmpzip/CmpMod.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A private folder with the extraction directory x/ inside, removed when the program ends.
struct WorkDir {
    std::string parent;
    std::string dir;
    WorkDir()
    {
        char pattern[] = "/tmp/k4n-fuzz.XXXXXX";
        const char *made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        parent = made;
        dir = parent + "/x/";
        ::mkdir(dir.c_str(), 0700);
    }
    ~WorkDir()
    {
        ::rmdir(dir.c_str());
        ::rmdir(parent.c_str());
    }
};

const std::string &workDir()
{
    static const WorkDir work;
    return work.dir;
}

// Checks that only regular files were made, and empties the directory for the next input.
void checkAndClear(const std::string &dir)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        std::abort();
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::lstat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            std::abort();
        ::unlink((dir + name).c_str());
    }
    ::closedir(d);
    // Nothing may appear beside the extraction directory either.
    const std::string parent = dir.substr(0, dir.size() - 2);
    DIR *p = ::opendir(parent.c_str());
    int count = 0;
    while (const dirent *e = ::readdir(p))
        count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(p);
    if (count != 1)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    cmpzip::ExtractLimits limits;
    limits.maxTotalBytes = 4 << 20; // small, so that one input stays fast
    limits.maxEntries = 256;
    cmpzip::unzipArchiveFromMemory(data, size, workDir(), limits);
    checkAndClear(workDir());
    return 0;
}
