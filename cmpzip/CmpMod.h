// ZIP archives on libzip: packing files and directories, and extracting every entry flat into one
// directory in the safe form (regular files only, each strictly inside the directory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cmpzip {

// Result numbers of the ZIP steps besides the errno-mapped failure numbers of file steps.
namespace ZipResult {
inline constexpr std::int32_t Done = 0;
inline constexpr std::int32_t NotAnArchive = 9;   // no readable ZIP directory (as unzip reports it)
inline constexpr std::int32_t Damaged = 204;      // an entry's data is damaged or over a limit
} // namespace ZipResult

// Limits that stop archive bombs; generous for any real program archive or attachment.
struct ExtractLimits {
    std::uint64_t maxTotalBytes = std::uint64_t(4) << 30;
    std::uint64_t maxEntries = 65535;
};

// Paths matched by a file specification: a name, or a name whose last part holds the wildcards
// "*" and "?". Wildcards do not match hidden names (starting with "."). Sorted.
std::vector<std::string> matchFileSpec(const std::string &fileSpec);
// True when the specification matches at least one regular file.
bool fileSpecMatchesFile(const std::string &fileSpec);

// Adds what fileSpec matches to zipFile (created when missing; an entry of the same name is
// replaced): deflate at level 9, directories recursed and their names kept, Unix permission bits
// stored. 0, or a failure number.
std::int32_t ZipFiles(const std::string &zipFile, const std::string &fileSpec);

// Extracts every entry of zipFile into extractDir (ending with "/") under its bare name, replacing
// files of the same name. 0, or the first failure number; entries after a damaged one are still
// extracted.
std::int32_t UnzipArchive(const std::string &zipFile, const std::string &extractDir,
                          const ExtractLimits &limits = {});
// The same for an archive held in memory.
std::int32_t unzipArchiveFromMemory(const void *data, std::size_t size,
                                    const std::string &extractDir,
                                    const ExtractLimits &limits = {});

// The bare name an entry is extracted under: the raw name decoded (UTF-8 when the archive marks
// it so, CP950 otherwise), then cut after its last "/" or "\". Empty when the entry must be
// skipped (a directory, ".", "..").
std::string bareEntryName(const std::string &decodedName);

} // namespace cmpzip
