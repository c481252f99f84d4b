#include "cmpzip/EnCode.h"

#include "cmpzip/Cipher.h"
#include "cmpzip/CodePage.h"
#include "common/FailureNumbers.h"
#include "common/SystemConstants.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include <random>
#include <vector>

namespace cmpzip {

namespace {
std::array<std::uint8_t, 512> gKeyTable{};
bool gKeyTableLoaded = false;

constexpr unsigned period(std::uint8_t markerSeedB) { return markerSeedB | 0x80u; }

void maskHeader(std::uint8_t *header)
{
    const unsigned offset = header[4];
    for (std::size_t j = 8; j <= kLastHeaderOffset; ++j)
        header[j] ^= gKeyTable[offset + j - 8];
}

bool markersHold(const std::uint8_t *header)
{
    return (header[0] ^ qmr::kMarkerMaskA) == header[1]
        && (header[2] ^ qmr::kMarkerMaskB) == header[3];
}

// Reads the note field back: a byte above 128 starts a two-byte character whose lead byte was
// stored one higher. False when such a character starts at the last header byte.
// Reads until the buffer is full or the file ends; -1 on a read failure.
ssize_t readFully(int fd, std::uint8_t *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
bool readNote(const std::uint8_t *header, std::string &note)
{
    std::string bytes;
    std::size_t j = kNoteOffset;
    while (j <= kLastHeaderOffset) {
        const std::uint8_t b = header[j];
        if (b <= 128) {
            bytes += char(b);
            ++j;
            continue;
        }
        if (j == kLastHeaderOffset)
            return false;
        bytes += char(b - 1);
        bytes += char(header[j + 1]);
        j += 2;
    }
    note = codepage::trimSpaces(codepage::fromCp950(bytes));
    return true;
}
} // namespace

void LoadKeyTable()
{
    if (gKeyTableLoaded)
        return;
    gKeyTable = qmr::kKeyTable;
    gKeyTableLoaded = true;
}

const std::array<std::uint8_t, 512> &keyTable() { return gKeyTable; }

int buildHeader(std::array<std::uint8_t, kHeaderSize> &header, const std::string &passPhrase,
                std::string &note, const std::array<std::uint8_t, 8> &random)
{
    header.fill(0);
    std::copy(random.begin(), random.end(), header.begin());
    header[1] = header[0] ^ qmr::kMarkerMaskA;
    header[3] = header[2] ^ qmr::kMarkerMaskB;

    std::vector<std::string> chars;
    if (!codepage::splitCharacters(passPhrase, chars))
        return qmr::FailureNumber::Overflow;
    chars.resize(std::min(chars.size(), kPassPhraseLength));
    chars.resize(kPassPhraseLength, " ");
    for (std::size_t k = 0; k < kPassPhraseLength; ++k) {
        std::string code;
        // A character with a two-byte code, or none at all, does not fit the one-byte field.
        if (!codepage::toCp950(chars[k], code) || code.size() != 1)
            return qmr::FailureNumber::Overflow;
        header[kPassPhraseOffset + k] = std::uint8_t(code[0]);
    }

    if (!codepage::splitCharacters(note, chars))
        return qmr::FailureNumber::Overflow;
    chars.resize(std::min(chars.size(), kNoteCharacters));
    chars.resize(kNoteCharacters, " ");
    std::string padded;
    for (const auto &c : chars)
        padded += c;
    note = padded;

    std::size_t j = kNoteOffset;
    for (const auto &c : chars) {
        std::string code;
        if (!codepage::toCp950(c, code) || code.empty() || code.size() > 2)
            code.assign(1, '?'); // no CP950 code: stored as the platform's conversion stores it
        if (code.size() == 1) {
            header[j++] = std::uint8_t(code[0]);
        } else {
            if (j == kLastHeaderOffset)
                return qmr::FailureNumber::OutOfRange;
            header[j++] = std::uint8_t(std::uint8_t(code[0]) + 1);
            header[j++] = std::uint8_t(code[1]);
        }
        if (j > kLastHeaderOffset)
            break;
    }
    return 0;
}

std::int32_t EncodeContainer(const std::string &sourcePath, const std::string &targetPath,
                             const std::string &passPhrase, std::string &note)
{
    LoadKeyTable();
    std::array<std::uint8_t, 8> random{};
    std::random_device device;
    for (auto &b : random)
        b = std::uint8_t(device() & 0xFF);

    std::array<std::uint8_t, kHeaderSize> header{};
    if (int failure = buildHeader(header, passPhrase, note, random))
        return failure;

    // The source in pieces of whole key-stream lengths: masked, checksummed and written to a
    // private file; the header, which holds the checksum, is written last over its place.
    const FdCloser in{::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return qmr::failureNumberForErrno(errno);
    if (S_ISDIR(st.st_mode))
        return qmr::FailureNumber::PathFileAccess;
    if (st.st_size == 0)
        return qmr::FailureNumber::OutOfRange;

    const KeyStream stream(gKeyTable.data(), header[4], period(header[2]));
    const std::size_t piece = stream.length() * 256;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
    fs::TempFile target;
    if (int failure = target.create(fs::directoryPart(targetPath)))
        return failure;
    const std::array<std::uint8_t, kHeaderSize> placeholder{};
    if (int failure = target.write(placeholder.data(), placeholder.size()))
        return failure;
    Checksum sum{};
    std::size_t payloadBytes = 0;
    for (;;) {
        const ssize_t n = readFully(in.fd, buffer.get(), piece);
        if (n < 0)
            return qmr::failureNumberForErrno(errno);
        if (n == 0)
            break;
        const Checksum part = stream.mask(buffer.get(), std::size_t(n));
        for (std::size_t m = 0; m < 4; ++m)
            sum[m] ^= part[m];
        if (int failure = target.write(buffer.get(), std::size_t(n)))
            return failure;
        payloadBytes += std::size_t(n);
    }
    if (payloadBytes == 0)
        return qmr::FailureNumber::OutOfRange; // emptied while it was read

    std::copy(sum.begin(), sum.end(), header.begin() + 8);
    maskHeader(header.data());
    if (int failure = target.writeAt(0, header.data(), header.size()))
        return failure;
    return target.commit(targetPath);
}

namespace {
// Steps 1 to 5 of decoding on the first 97 bytes (zero beyond a short file): the marker relations,
// then the header unmasked in place and the pass phrase compared.
std::int16_t checkHeader(std::array<std::uint8_t, kHeaderSize> &header, const std::string &passPhrase)
{
    LoadKeyTable();
    if (!markersHold(header.data()))
        return ContainerResult::NotAContainer;
    maskHeader(header.data());
    const std::string stored(reinterpret_cast<const char *>(header.data() + kPassPhraseOffset),
                             kPassPhraseLength);
    std::string given;
    if (!codepage::toCp950(passPhrase, given))
        return ContainerResult::WrongPassPhrase;
    if (codepage::trimSpaces(stored) != codepage::trimSpaces(given))
        return ContainerResult::WrongPassPhrase;
    return ContainerResult::Done;
}

// The stored checksum against the computed one, then the note.
std::int16_t checkRest(const std::array<std::uint8_t, kHeaderSize> &header, const Checksum &sum,
                       std::string &note)
{
    if (!std::equal(sum.begin(), sum.end(), header.begin() + 8))
        return ContainerResult::ChecksumMismatch;
    std::string decodedNote;
    if (!readNote(header.data(), decodedNote))
        return ContainerResult::WrongPassPhrase;
    note = decodedNote;
    return ContainerResult::Done;
}

} // namespace

std::int16_t decodeInPlace(std::uint8_t *container, std::size_t size,
                           const std::string &passPhrase, std::string &note)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    std::copy_n(container, std::min(size, kHeaderSize), header.begin());
    if (std::int16_t result = checkHeader(header, passPhrase))
        return result;
    if (size <= kHeaderSize)
        return ContainerResult::WrongPassPhrase; // no payload
    const KeyStream stream(gKeyTable.data(), header[4], period(header[2]));
    const Checksum sum = stream.unmask(container + kHeaderSize, size - kHeaderSize);
    return checkRest(header, sum, note);
}

std::int16_t DecodeContainer(const std::string &containerPath, const std::string &outputPath,
                             const std::string &passPhrase, std::string &note)
{
    const FdCloser in{::open(containerPath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return ContainerResult::WrongPassPhrase;
    std::array<std::uint8_t, kHeaderSize> header{};
    const ssize_t headerBytes = readFully(in.fd, header.data(), header.size());
    if (headerBytes < 0)
        return ContainerResult::WrongPassPhrase;
    if (std::int16_t result = checkHeader(header, passPhrase))
        return result;
    if (std::size_t(headerBytes) < kHeaderSize)
        return ContainerResult::WrongPassPhrase; // no payload

    // One pass in pieces: each piece is checksummed as stored, unmasked and written to a private
    // file, which takes the output's name only when the whole checksum holds. The pieces are
    // whole key-stream lengths, so each starts where the stream and the checksum lanes start.
    const KeyStream stream(gKeyTable.data(), header[4], period(header[2]));
    const std::size_t piece = stream.length() * 256;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
    fs::TempFile out;
    if (out.create(fs::directoryPart(outputPath)) != 0)
        return ContainerResult::WrongPassPhrase;
    Checksum sum{};
    std::size_t payloadBytes = 0;
    for (;;) {
        const ssize_t n = readFully(in.fd, buffer.get(), piece);
        if (n < 0)
            return ContainerResult::WrongPassPhrase;
        if (n == 0)
            break;
        const Checksum part = stream.unmask(buffer.get(), std::size_t(n));
        for (std::size_t m = 0; m < 4; ++m)
            sum[m] ^= part[m];
        if (out.write(buffer.get(), std::size_t(n)) != 0)
            return ContainerResult::WrongPassPhrase;
        payloadBytes += std::size_t(n);
    }
    if (payloadBytes == 0)
        return ContainerResult::WrongPassPhrase;
    if (std::int16_t result = checkRest(header, sum, note))
        return result;
    if (out.commit(outputPath) != 0)
        return ContainerResult::WrongPassPhrase;
    return ContainerResult::Done;
}

} // namespace cmpzip
