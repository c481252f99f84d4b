#include "cmpzip/Cipher.h"

#include <cstring>
#include <numeric>

namespace cmpzip {

namespace {
inline std::uint64_t load(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(std::uint8_t *p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Folds eight checksum lanes (positions 0 to 7 of a 16-byte aligned step) onto the four bytes.
inline void fold(Checksum &sum, std::uint64_t lanes)
{
    std::uint8_t bytes[8];
    std::memcpy(bytes, &lanes, sizeof bytes);
    for (int k = 0; k < 8; ++k)
        sum[std::size_t(k % 4)] ^= bytes[k];
}
} // namespace

KeyStream::KeyStream(const std::uint8_t *key, unsigned keyOffset, unsigned period)
    : length_(std::lcm(std::size_t(period), std::size_t(16)))
{
    for (std::size_t k = 0; k < length_; ++k)
        stream_[k] = key[keyOffset + k % period];
}

template <bool SumAfterXor>
Checksum KeyStream::run(std::uint8_t *data, std::size_t size) const
{
    std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    const std::uint8_t *ks = stream_.data();
    // Two 16-byte steps per round; length_ is a multiple of 16, so j wraps between steps.
    while (i + 32 <= size) {
        std::uint64_t d0 = load(data + i), d1 = load(data + i + 8);
        const std::uint64_t k0 = load(ks + j), k1 = load(ks + j + 8);
        j += 16;
        if (j == length_)
            j = 0;
        std::uint64_t d2 = load(data + i + 16), d3 = load(data + i + 24);
        const std::uint64_t k2 = load(ks + j), k3 = load(ks + j + 8);
        j += 16;
        if (j == length_)
            j = 0;
        if constexpr (!SumAfterXor) {
            a0 ^= d0; a1 ^= d1; b0 ^= d2; b1 ^= d3;
        }
        d0 ^= k0; d1 ^= k1; d2 ^= k2; d3 ^= k3;
        if constexpr (SumAfterXor) {
            a0 ^= d0; a1 ^= d1; b0 ^= d2; b1 ^= d3;
        }
        store(data + i, d0);
        store(data + i + 8, d1);
        store(data + i + 16, d2);
        store(data + i + 24, d3);
        i += 32;
    }
    Checksum sum{};
    fold(sum, a0 ^ a1 ^ b0 ^ b1);
    // The tail, byte by byte: fewer than 32 bytes, which fit in what is left of the stream
    // only up to its end, so wrap there too.
    for (; i < size; ++i) {
        const std::uint8_t stored = data[i];
        const std::uint8_t changed = stored ^ ks[j];
        if (++j == length_)
            j = 0;
        sum[i % 4] ^= SumAfterXor ? changed : stored;
        data[i] = changed;
    }
    return sum;
}

Checksum KeyStream::mask(std::uint8_t *data, std::size_t size) const
{
    return run<true>(data, size);
}

Checksum KeyStream::unmask(std::uint8_t *data, std::size_t size) const
{
    return run<false>(data, size);
}

Checksum checksumOf(const std::uint8_t *data, std::size_t size)
{
    std::uint64_t a0 = 0, a1 = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        a0 ^= load(data + i);
        a1 ^= load(data + i + 8);
    }
    Checksum sum{};
    fold(sum, a0 ^ a1);
    for (; i < size; ++i)
        sum[i % 4] ^= data[i];
    return sum;
}

} // namespace cmpzip
