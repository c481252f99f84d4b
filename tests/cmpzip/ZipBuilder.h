// Writes ZIP archives field by field, so that tests can make the damaged and hostile ones that no
// archiver would: any name bytes, any flags and attributes, sizes and checksums that lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace testsupport {

// One archive member exactly as it will be written. The optional fields let a test make the
// headers contradict the data.
struct ZipEntry {
    std::string name;              // raw name bytes
    std::string data;
    bool deflate = true;
    bool utf8Flag = false;         // general purpose bit 11
    // When nonzero, this is also why the central record's "version made by" high byte is set to 3,
    // so readers interpret the high 16 bits of the attributes as a Unix mode.
    std::uint32_t unixMode = 0;    // stored in the external attributes when nonzero
    std::optional<std::uint32_t> declaredSize;  // overrides the true size in both headers
    std::optional<std::uint32_t> crc;           // overrides the true checksum
};

inline std::string deflateRaw(const std::string &data)
{
    z_stream z{};
    // Window bits of -15 produce raw deflate output with no zlib header or trailer, which is what
    // ZIP method 8 expects.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case output size, so the single Z_FINISH call below has room to
    // finish in one pass. The extra 16 bytes are only margin.
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Appends each entry's local header and data to out, while the matching central directory record
// goes into a separate buffer. That buffer and the end record are appended last. Offsets and sizes
// are 32-bit fields and counts are 16-bit fields; no ZIP64 records are written.
inline std::string buildZip(const std::vector<ZipEntry> &entries)
{
    // All ZIP integer fields are little-endian, so the low byte is written first.
    auto u16 = [](std::string &s, unsigned v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [](std::string &s, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            s += char((v >> (8 * k)) & 0xFF);
    };
    std::string out;
    std::string central;
    for (const auto &e : entries) {
        const std::string stored = e.deflate ? deflateRaw(e.data) : e.data;
        // The checksum covers the uncompressed data, not the stored bytes, unless the entry
        // overrides it.
        const std::uint32_t crc = e.crc.value_or(
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), uInt(e.data.size()))));
        const std::uint32_t size = e.declaredSize.value_or(std::uint32_t(e.data.size()));
        // For stored entries the compressed size equals the declared size, so an overriding
        // declaredSize misstates both fields. For deflated entries the compressed field stays
        // true.
        const std::uint32_t compressed = e.deflate ? std::uint32_t(stored.size()) : size;
        const unsigned flags = e.utf8Flag ? 0x800 : 0;
        const unsigned method = e.deflate ? 8 : 0;
        // Start of this entry's local header; the central record points back to it so a reader can
        // find the entry.
        const std::uint32_t offset = std::uint32_t(out.size());

        u32(out, 0x04034b50);
        // Version needed is 2.0. Flag bit 0x800 marks the name bytes as UTF-8.
        u16(out, 20); u16(out, flags); u16(out, method);
        u16(out, 0x6000); u16(out, 0x5821);  // 2024-01-01 12:00
        u32(out, crc); u32(out, compressed); u32(out, size);
        // The extra field is always empty, so the data starts right after the name.
        u16(out, unsigned(e.name.size())); u16(out, 0);
        out += e.name;
        out += stored;

        u32(central, 0x02014b50);
        // The high byte 3 declares a Unix host only when a mode is given; otherwise both version
        // fields are a plain 20.
        u16(central, e.unixMode ? (3u << 8) | 20 : 20); u16(central, 20);
        u16(central, flags); u16(central, method);
        u16(central, 0x6000); u16(central, 0x5821);
        u32(central, crc); u32(central, compressed); u32(central, size);
        // The name length is followed by zero lengths for the extra field and the comment.
        u16(central, unsigned(e.name.size())); u16(central, 0); u16(central, 0);
        // Disk number start and internal attributes, both zero.
        u16(central, 0); u16(central, 0);
        u32(central, e.unixMode << 16);
        u32(central, offset);
        central += e.name;
    }
    // The central directory starts right after the last entry's data; the end record stores this
    // offset.
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50);
    // Single-disk archive, so both disk numbers are zero and the two entry counts below are equal.
    u16(out, 0); u16(out, 0);
    u16(out, unsigned(entries.size())); u16(out, unsigned(entries.size()));
    u32(out, std::uint32_t(central.size())); u32(out, centralOffset);
    u16(out, 0);
    return out;
}

} // namespace testsupport
