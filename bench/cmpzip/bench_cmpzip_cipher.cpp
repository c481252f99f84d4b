// cipher_vs_memcpy: throughput of the mask-and-checksum pass over a 64 MiB payload divided by
// the throughput of memcpy of the same buffer. Above 1.0 the cipher costs less than a copy.
#include "cmpzip/Cipher.h"
#include "common/SystemConstants.h"
#include "bench/cmpzip/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

int main()
{
    constexpr std::size_t kSize = std::size_t(64) << 20;
    std::unique_ptr<std::uint8_t[]> payload(new std::uint8_t[kSize]);
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[kSize]);
    for (std::size_t i = 0; i < kSize; ++i)
        payload[i] = std::uint8_t(i * 131 + (i >> 9));
    std::memset(copy.get(), 0, kSize); // both buffers resident before timing

    const cmpzip::KeyStream stream(qmr::kKeyTable.data(), 77, 0xB5);
    double memcpyBest = 1e9;
    double cipherBest = 1e9;
    unsigned sink = 0;
    for (int round = 0; round < 9; ++round) {
        memcpyBest = std::min(memcpyBest, bench::seconds([&] { std::memcpy(copy.get(), payload.get(), kSize); }));
        sink += copy[round * 4097];
        cipherBest = std::min(cipherBest, bench::seconds([&] {
            sink += stream.mask(payload.get(), kSize)[round % 4];
        }));
    }
    std::fprintf(stderr, "memcpy %.0f MB/s, cipher %.0f MB/s (%u)\n", kSize / memcpyBest / 1e6,
                 kSize / cipherBest / 1e6, sink & 1);
    std::printf("cipher_vs_memcpy: %.2f\n", memcpyBest / cipherBest);
    return 0;
}
