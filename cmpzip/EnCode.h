// The encoded container: a 97-byte header (marker bytes, key offset, payload checksum, pass
// phrase, note) followed by the payload, masked with the shared key table. Texts are UTF-8 here
// and CP950 inside the container.
#pragma once

#include "cmpzip/FileOps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cmpzip {

inline constexpr std::size_t kHeaderSize = 97;
inline constexpr std::size_t kPassPhraseOffset = 12;
inline constexpr std::size_t kPassPhraseLength = 24;
inline constexpr std::size_t kNoteOffset = 36;
inline constexpr std::size_t kNoteCharacters = 62;
inline constexpr std::size_t kLastHeaderOffset = 96;

namespace ContainerResult {
inline constexpr std::int16_t Done = 0;
inline constexpr std::int16_t NotAContainer = 202;
inline constexpr std::int16_t WrongPassPhrase = 203; // also every other failure while decoding
inline constexpr std::int16_t ChecksumMismatch = 204;
} // namespace ContainerResult

// Fills the key table from the shared constants, once.
void LoadKeyTable();
// The key table as loaded (LoadKeyTable must have run).
const std::array<std::uint8_t, 512> &keyTable();

// Builds the plain header fields from the pass phrase and the note: offsets 0 to 7 from random,
// the marker checks, the pass phrase and the note; the checksum stays 0. note becomes the note
// padded or cut to 62 characters. 0, or 6 for a pass-phrase character that is not one byte in
// CP950 (or text that is not UTF-8), 9 for a two-byte note character that would start at 96.
int buildHeader(std::array<std::uint8_t, kHeaderSize> &header, const std::string &passPhrase,
                std::string &note, const std::array<std::uint8_t, 8> &random);

// Writes the container of source to target. 0 or the failure number.
std::int32_t EncodeContainer(const std::string &sourcePath, const std::string &targetPath,
                             const std::string &passPhrase, std::string &note);

// Checks a container held in memory and unmasks its payload in place (container + 97 onwards).
// The payload is changed even when the checksum fails; the caller then discards it.
std::int16_t decodeInPlace(std::uint8_t *container, std::size_t size,
                           const std::string &passPhrase, std::string &note);

// Checks the container and writes its plain payload to outputPath in one pass over it, through
// a private name that is renamed into place only when every check holds. 0, 202, 203 or 204.
std::int16_t DecodeContainer(const std::string &containerPath, const std::string &outputPath,
                             const std::string &passPhrase, std::string &note);

} // namespace cmpzip
