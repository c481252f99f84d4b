// The fast mask pass against the byte-by-byte rule it replaces, over the sizes and periods where
// a 16-byte loop goes wrong: tails, period wrap-around, every key offset extreme.
#include "cmpzip/Cipher.h"
#include "common/SystemConstants.h"
#include "tests/cmpzip/TestSupport.h"

#include <gtest/gtest.h>

namespace {
using cmpzip::Checksum;

// The rule as written: counter n restarts when it passes P - 1.
Checksum referenceMask(std::string &data, unsigned offset, unsigned period)
{
    Checksum sum{};
    unsigned n = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // With offset 255 and period 255 the counter reaches 254, so the key index climbs to 509
        // before it wraps.
        if (n > period - 1)
            n = 0;
        data[i] = char(std::uint8_t(data[i]) ^ qmr::kKeyTable[offset + n]);
        // Each masked byte is folded into lane i mod 4, so byte 5 goes to lane 1, and the sum is
        // over the masked bytes, not the plain ones.
        sum[i % 4] ^= std::uint8_t(data[i]);
        ++n;
    }
    return sum;
}

std::uint8_t *bytes(std::string &s) { return reinterpret_cast<std::uint8_t *>(s.data()); }

TEST(Cipher, MatchesTheByteRuleForEverySizeAndPeriodEdge)
{
    const unsigned offsets[] = {0, 1, 127, 255};
    // Periods 128 and 144 are multiples of 16, while 129, 200 and 255 are not, so the wrap falls
    // both on and off a 16-byte boundary.
    const unsigned periods[] = {128, 129, 144, 200, 255};
    std::vector<std::size_t> sizes;
    // Sizes 0 to 80 give tails of 0 to 15 bytes after up to five 16-byte blocks, and the larger
    // sizes sit around 256, 4080 (255 blocks of 16) and 65536.
    for (std::size_t s = 0; s <= 80; ++s)
        sizes.push_back(s);
    for (std::size_t s : {255u, 256u, 257u, 4079u, 4080u, 4081u, 4096u, 10007u, 65536u + 13u})
        sizes.push_back(s);

    for (unsigned offset : offsets) {
        for (unsigned period : periods) {
            const cmpzip::KeyStream stream(qmr::kKeyTable.data(), offset, period);
            for (std::size_t size : sizes) {
                SCOPED_TRACE("offset " + std::to_string(offset) + " period " +
                             std::to_string(period) + " size " + std::to_string(size));
                const std::string plain = testsupport::patternBytes(size, unsigned(size) + offset);
                std::string expected = plain;
                const Checksum expectedSum = referenceMask(expected, offset, period);

                std::string masked = plain;
                // mask works in place and returns the checksum; checksumOf over the masked bytes
                // must give the same sum.
                EXPECT_EQ(stream.mask(bytes(masked), masked.size()), expectedSum);
                ASSERT_EQ(masked, expected);
                EXPECT_EQ(cmpzip::checksumOf(bytes(masked), masked.size()), expectedSum);

                // unmask restores the plain bytes yet reports the same sum, so the sum is over the
                // masked form in both directions.
                EXPECT_EQ(stream.unmask(bytes(masked), masked.size()), expectedSum);
                ASSERT_EQ(masked, plain);
            }
        }
    }
}

} // namespace
