// The encoded container: layout byte for byte, the pass phrase and note rules, and that a
// container failing a check never leaves output behind.
#include "cmpzip/Cipher.h"
#include "cmpzip/EnCode.h"
#include "common/SystemConstants.h"
#include "tests/cmpzip/TestSupport.h"

#include <gtest/gtest.h>

namespace {
using namespace testsupport;
using cmpzip::DecodeContainer;
using cmpzip::EncodeContainer;

const std::string kWide = "資"; // CP950 B8 EA
const std::string kWideCp950 = "\xB8\xEA";

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Header offsets 8 to 96 are masked with the key from the key offset on; masking twice unmasks.
void toggleHeaderMask(std::string &container)
{
    // Byte 4 holds the key offset, and header bytes 8 to 96 use key[offset] to key[offset + 88],
    // so offset 255 reaches index 343.
    const unsigned offset = std::uint8_t(container[4]);
    for (std::size_t j = 8; j <= 96; ++j)
        container[j] = char(std::uint8_t(container[j]) ^ qmr::kKeyTable[offset + j - 8]);
}

// Each test gets a fresh TempDir holding the source, the container and the decode output at fixed
// names.
class Container : public ::testing::Test {
protected:
    std::string source() const { return dir / "source.bin"; }
    std::string target() const { return dir / "target.k4n"; }
    std::string output() const { return dir / "output.bin"; }

    // The payload is written to the source first, so an empty payload still leaves an existing,
    // empty source file; the note is passed by reference and comes back padded.
    int encode(const std::string &payload, const std::string &pass, std::string &note)
    {
        writeFile(source(), payload);
        return EncodeContainer(source(), target(), pass, note);
    }
    int decode(const std::string &pass, std::string &note)
    {
        return DecodeContainer(target(), output(), pass, note);
    }

    TempDir dir;
};

TEST_F(Container, HeaderLayoutAndChecksumAsStored)
{
    const std::string payload = patternBytes(1000);
    std::string note = "ab" + kWide;
    ASSERT_EQ(encode(payload, "pass", note), 0);
    std::string c = readFile(target());
    // The container is 97 header bytes and then the payload, so the masked payload keeps the plain
    // length.
    ASSERT_EQ(c.size(), 97 + payload.size());
    // Bytes 0 and 2 are random seeds and bytes 1 and 3 are those seeds XORed with fixed masks, so
    // a reader can check the markers without the key.
    EXPECT_EQ(std::uint8_t(c[1]), std::uint8_t(c[0]) ^ qmr::kMarkerMaskA);
    EXPECT_EQ(std::uint8_t(c[3]), std::uint8_t(c[2]) ^ qmr::kMarkerMaskB);

    // The checksum is over the payload as stored, so a reader checks it without unmasking.
    const auto *stored = reinterpret_cast<const std::uint8_t *>(c.data() + 97);
    const cmpzip::Checksum sum = cmpzip::checksumOf(stored, payload.size());

    toggleHeaderMask(c);
    // Once unmasked, offsets 8 to 11 hold the four checksum lanes, 12 to 35 the pass phrase
    // space-padded to 24, and 36 to 96 the 61-byte note field.
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(std::uint8_t(c[8 + m]), sum[std::size_t(m)]);
    EXPECT_EQ(c.substr(12, 24), "pass" + std::string(20, ' '));
    // A two-byte character is stored with its lead byte one higher.
    const std::string expectedNote = "ab" + std::string(1, char(0xB9)) + "\xEA" + std::string(57, ' ');
    // The 61 bytes are "ab" (2), the raised wide character (2) and 57 spaces.
    EXPECT_EQ(c.substr(36, 61), expectedNote);

    // The payload mask: key[offset + i mod P], P = seed B | 0x80.
    const unsigned offset = std::uint8_t(c[4]);
    // Seed B with bit 0x80 set gives a period from 128 to 255; for example, seed 0x10 gives 144.
    const unsigned period = std::uint8_t(c[2]) | 0x80u;
    // The four positions check the first byte, the last byte before the wrap, the wrap back to
    // key[offset], and the last of the 1000 payload bytes.
    for (std::size_t i : {std::size_t(0), std::size_t(period - 1), std::size_t(period), std::size_t(999)})
        EXPECT_EQ(std::uint8_t(c[97 + i]), std::uint8_t(payload[i]) ^ qmr::kKeyTable[offset + i % period]);
}

struct NoteCase {
    const char *what;
    std::string note;
    std::string paddedNote;  // the caller's note after encoding
    // Decoding trims spaces from both ends of the stored field.
    std::string decodedNote;
};

class ContainerNotes : public Container, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ContainerNotes, RoundTripsPayloadAndNote)
{
    const NoteCase &c = GetParam();
    const std::string payload = patternBytes(5000, 7);
    std::string note = c.note;
    // This phrase is 24 bytes, so it fills the stored pass phrase field exactly.
    ASSERT_EQ(encode(payload, "K4N-qmr-Archive-Key-2026", note), 0);
    EXPECT_EQ(note, c.paddedNote);

    // Starting non-empty shows that decode replaces the note, even when the stored note is empty.
    std::string decoded = "left over";
    ASSERT_EQ(decode("K4N-qmr-Archive-Key-2026", decoded), 0);
    EXPECT_EQ(decoded, c.decodedNote);
    EXPECT_EQ(readFile(output()), payload);
}

// Padding counts characters: trailing spaces are dropped and the note is padded to 62 characters,
// so the 8-character mixed note gets 54 spaces; only 61 bytes are stored, and the decoded note
// loses its leading spaces too.
INSTANTIATE_TEST_SUITE_P(
    Notes, ContainerNotes,
    ::testing::Values(
        NoteCase{"empty", "", std::string(62, ' '), ""},
        NoteCase{"spaces around", "  hello  ", "  hello" + std::string(55, ' '), "hello"},
        NoteCase{"mixed widths", "附件 a.zip", "附件 a.zip" + std::string(54, ' '), "附件 a.zip"},
        // 62 one-byte characters meet a 61-byte field: the last one is dropped.
        NoteCase{"cut to 62", std::string(70, 'x'), std::string(62, 'x'), std::string(61, 'x')},
        // 30 two-byte characters take 60 bytes and leave one space byte.
        NoteCase{"thirty wide", repeat(kWide, 30), repeat(kWide, 30) + std::string(32, ' '),
                 repeat(kWide, 30)},
        // One byte and 30 two-byte characters fill the field to its end; the rest is dropped.
        NoteCase{"field full", "a" + repeat(kWide, 31), "a" + repeat(kWide, 31) + std::string(30, ' '),
                 "a" + repeat(kWide, 30)}),
    [](const auto &info) {
        // Test parameter names may hold only letters, digits and underscores, so spaces become
        // underscores.
        std::string name = info.param.what;
        for (auto &ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST_F(Container, WideCharacterAtTheLastOffsetFailsWithNine)
{
    // The 31st wide character would start at 36 + 60 = 96, the field's last byte, leaving no room
    // for its trail byte, so encoding stops with 9 and writes no target.
    std::string note = repeat(kWide, 31); // the 31st would start at offset 96
    EXPECT_EQ(encode("data", "p", note), 9);
    EXPECT_FALSE(exists(target()));
}

TEST_F(Container, EmptySourceFailsWithNine)
{
    std::string note;
    // An empty payload is also refused with 9, and no target appears.
    EXPECT_EQ(encode("", "p", note), 9);
    EXPECT_FALSE(exists(target()));
}

TEST_F(Container, MissingSourceGivesItsFileFailure)
{
    std::string note;
    // A missing source gives 53 instead of 9.
    EXPECT_EQ(EncodeContainer(dir / "none", target(), "p", note), 53);
}

TEST_F(Container, WidePassPhraseCharacterFailsWithSix)
{
    std::string note;
    // A two-byte character in the pass phrase gives 6, and no target is written.
    EXPECT_EQ(encode("data", "pass" + kWide, note), 6);
    EXPECT_FALSE(exists(target()));
}

struct PassCase {
    const char *what;
    std::string encodeWith;
    std::string decodeWith;
    int expected;
};

class ContainerPassPhrases : public Container, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ContainerPassPhrases, Compare)
{
    const PassCase &c = GetParam();
    std::string note;
    ASSERT_EQ(encode("payload", c.encodeWith, note), 0);
    EXPECT_EQ(decode(c.decodeWith, note), c.expected);
    // The output file exists exactly when decoding succeeds.
    EXPECT_EQ(exists(output()), c.expected == 0);
}

const std::string k26 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Spaces around either phrase are ignored, an empty phrase matches all spaces, and letter case
// counts; a 26-letter phrase is stored as its first 24, so giving all 26 fails with 203 and giving
// the first 24 succeeds.
INSTANTIATE_TEST_SUITE_P(
    Rules, ContainerPassPhrases,
    ::testing::Values(PassCase{"same", "secret", "secret", 0},
                      PassCase{"spaces_around_given", "secret", "  secret ", 0},
                      PassCase{"spaces_around_stored", " secret", "secret", 0},
                      PassCase{"letter_case_counts", "secret", "Secret", 203},
                      PassCase{"other", "secret", "secreT2", 203},
                      PassCase{"long_stored_cut_to_24", k26, k26, 203},
                      PassCase{"long_first_24", k26, k26.substr(0, 24), 0},
                      PassCase{"empty", "", "", 0},
                      PassCase{"empty_against_spaces", "", "    ", 0},
                      PassCase{"wide_given", "secret", kWide, 203}),
    [](const auto &info) { return std::string(info.param.what); });

struct DamageCase {
    const char *what;
    std::size_t offset;
    int expected;
};

class ContainerDamage : public Container, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ContainerDamage, IsCaughtBeforeAnyOutput)
{
    const DamageCase &c = GetParam();
    std::string note;
    ASSERT_EQ(encode(patternBytes(3000), "p", note), 0);
    std::string bytes = readFile(target());
    // Flipping the low bit of a marker byte gives 202, a checksum or payload byte gives 204, and
    // byte 6 changes nothing.
    bytes[c.offset] = char(bytes[c.offset] ^ 0x01);
    writeFile(target(), bytes);
    EXPECT_EQ(decode("p", note), c.expected);
    EXPECT_EQ(exists(output()), c.expected == 0);
    // The output is compared only when the flip was harmless, and then it must be the original
    // payload.
    if (c.expected == 0) {
        EXPECT_EQ(readFile(output()), patternBytes(3000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ContainerDamage,
    ::testing::Values(DamageCase{"marker_A", 1, 202}, DamageCase{"marker_B", 3, 202},
                      DamageCase{"checksum_byte", 10, 204}, DamageCase{"first_payload_byte", 97, 204},
                      DamageCase{"last_payload_byte", 97 + 2999, 204},
                      DamageCase{"filler_changes_nothing", 6, 0}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(Container, ShortContainersAreNeverDecoded)
{
    std::string note;
    ASSERT_EQ(encode("payload", "p", note), 0);
    const std::string full = readFile(target());

    // A header-only container gives 203, while two bytes or no bytes cannot hold marker B and give
    // 202.
    writeFile(target(), full.substr(0, 97)); // markers hold, no payload
    EXPECT_EQ(decode("p", note), 203);
    writeFile(target(), full.substr(0, 2)); // marker B cannot hold
    EXPECT_EQ(decode("p", note), 202);
    writeFile(target(), "");
    EXPECT_EQ(decode("p", note), 202);
    EXPECT_FALSE(exists(output()));
}

TEST_F(Container, WideNoteCharacterAtTheLastOffsetGives203)
{
    std::string note = std::string(60, 'n');
    ASSERT_EQ(encode("payload", "p", note), 0);
    std::string c = readFile(target());
    // The header is unmasked, edited and masked again, so the markers and payload checksum stay
    // valid and only the note is wrong.
    toggleHeaderMask(c);
    c[96] = char(0xA5); // a lead byte with no room for its trail byte
    toggleHeaderMask(c);
    writeFile(target(), c);
    EXPECT_EQ(decode("p", note), 203);
    EXPECT_FALSE(exists(output()));
}

TEST_F(Container, LongerOutputAndLinksAreReplacedNotWrittenThrough)
{
    std::string note;
    ASSERT_EQ(encode("short", "p", note), 0);
    // A 100000-byte file already at the output path must be replaced whole, so no tail of it
    // follows the 5 new bytes.
    writeFile(output(), std::string(100000, 'L'));
    ASSERT_EQ(decode("p", note), 0);
    EXPECT_EQ(readFile(output()), "short");

    const std::string elsewhere = dir / "elsewhere";
    writeFile(elsewhere, "keep");
    ::unlink(output().c_str());
    // The output path now points to another file, and decoding must replace the link itself,
    // leaving the linked file's contents alone.
    ASSERT_EQ(::symlink(elsewhere.c_str(), output().c_str()), 0);
    ASSERT_EQ(decode("p", note), 0);
    EXPECT_EQ(readFile(output()), "short");
    EXPECT_EQ(readFile(elsewhere), "keep");
    // The four entries are source, target, output and elsewhere.
    EXPECT_EQ(treeOf(dir.path()).size(), 4u); // no private file left behind
}

TEST_F(Container, RandomHeaderBytesVary)
{
    // Offsets 0, 2 and 4 to 7 take the full range; two containers almost never share them.
    std::string note;
    ASSERT_EQ(encode("payload", "p", note), 0);
    const std::string first = readFile(target()).substr(0, 8);
    ASSERT_EQ(encode("payload", "p", note), 0);
    const std::string second = readFile(target()).substr(0, 8);
    EXPECT_NE(first, second);
}

} // namespace
