// The payload mask and checksum of the encoded container.
//
// Byte i of the payload is XORed with key[keyOffset + (i mod P)], and checksum byte m is the XOR of
// every masked byte whose position i has i mod 4 = m. Both are done in one pass over the payload,
// on the key stream expanded to whole periods so that the loop runs 16 bytes at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cmpzip {

using Checksum = std::array<std::uint8_t, 4>;

// The key stream of one container, repeated until its length is a multiple of 16.
class KeyStream {
public:
    // key holds at least keyOffset + period bytes; period is 128 to 255.
    KeyStream(const std::uint8_t *key, unsigned keyOffset, unsigned period);

    // Masks plain bytes in place and returns the checksum of the masked bytes.
    Checksum mask(std::uint8_t *data, std::size_t size) const;
    // Returns the checksum of the masked bytes as stored and unmasks them in place.
    Checksum unmask(std::uint8_t *data, std::size_t size) const;
    // The stream's length, a multiple of 16: a run that starts at a multiple of it continues
    // the stream exactly.
    std::size_t length() const { return length_; }

private:
    template <bool SumAfterXor>
    Checksum run(std::uint8_t *data, std::size_t size) const;

    static constexpr std::size_t kMaxLength = 255 * 16; // lcm(period, 16) at most
    std::array<std::uint8_t, kMaxLength> stream_{};
    std::size_t length_ = 0;
};

// The checksum alone, over masked bytes as they stand in a container.
Checksum checksumOf(const std::uint8_t *data, std::size_t size);

} // namespace cmpzip
