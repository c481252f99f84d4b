/*
 * Converts between CP950 bytes and Qt strings through iconv, counting bytes and characters that do
 * not convert instead of losing them. Pure ASCII input skips iconv entirely. decode and encode
 * each keep one converter per thread and reset it before each call and after each error, so no
 * state from an earlier conversion carries over. isWide and wideCount read a table of two-byte
 * characters built from the encoder on first use, and ansiCode goes through encode.
 */
#include "common/Cp950.h"

#include <bitset>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace qmr::cp950 {

namespace {

// Owns one iconv descriptor; copying is deleted so that only one object ever closes it.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    // iconv_open returns (iconv_t)-1 on failure, so the destructor closes only a descriptor for
    // which this holds.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Null buffers return the descriptor to its initial state, dropping any partial input it held.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

constexpr char16_t kReplacement = u'\uFFFD';

// Which BMP characters take two bytes in CP950; built once, read by isWide().
const std::bitset<65536> &wideTable()
{
    // The lambda runs only on the first call, under C++ static initialisation; later calls only
    // read the finished table.
    static const std::unique_ptr<std::bitset<65536>> table = [] {
        auto t = std::make_unique<std::bitset<65536>>();
        Converter cd("CP950", "UTF-16LE");
        // Below 0x80 CP950 is one byte, and lone surrogates cannot be converted, so both ranges
        // are skipped.
        for (unsigned u = 0x80; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            // Each code unit is fed as UTF-16LE, low byte first: U+4E00 becomes the bytes 0x00,
            // 0x4E.
            char in[2] = {char(u & 0xFF), char(u >> 8)};
            char out[4];
            char *inp = in;
            char *outp = out;
            size_t inLeft = 2, outLeft = sizeof out;
            cd.reset();
            // A character counts as wide only if it converted and produced exactly two output
            // bytes.
            if (iconv(cd.get(), &inp, &inLeft, &outp, &outLeft) != size_t(-1)
                && sizeof out - outLeft == 2)
                t->set(u);
        }
        return t;
    }();
    return *table;
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}
} // namespace

Decoded decode(const QByteArray &bytes)
{
    Decoded result;
    if (bytes.isEmpty())
        return result;
    // ASCII bytes equal their Latin-1 code points, so no converter is needed.
    if (isAscii(bytes)) {
        result.text = QString::fromLatin1(bytes);
        return result;
    }
    // Opening a converter costs more than converting a line: keep one per thread.
    thread_local Converter cd("UTF-16LE", "CP950");
    cd.reset();
    // Every CP950 byte sequence gives at most one UTF-16 unit per byte.
    QString out(bytes.size(), Qt::Uninitialized);
    char *inp = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outBase = reinterpret_cast<char *>(out.data());
    char *outp = outBase;
    // Output room is counted in bytes, two per UTF-16 unit: 5 input bytes leave 10 bytes of room.
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        // A return other than -1 means all remaining input was converted.
        if (iconv(cd.get(), &inp, &inLeft, &outp, &outLeft) != size_t(-1))
            break;
        // EILSEQ marks an invalid sequence and EINVAL one cut off at the end; in both cases inp is
        // left at the offending byte.
        if (errno == EILSEQ || errno == EINVAL) {
            // One bad byte becomes one replacement character; go on with the next byte.
            if (result.firstInvalid < 0)
                result.firstInvalid = inp - bytes.constData();
            ++result.invalidBytes;
            std::memcpy(outp, &kReplacement, 2);
            outp += 2;
            outLeft -= 2;
            // Only one byte is skipped, so when a bad lead byte is followed by a valid character,
            // that character still decodes on the next pass.
            ++inp;
            --inLeft;
            cd.reset();
        } else {
            break; // E2BIG cannot happen: the output holds one unit per input byte
        }
    }
    // Trims to the units written: 4 input bytes that decode to 2 characters leave out with size 2.
    out.resize((outp - outBase) / 2);
    result.text = out;
    return result;
}

Encoded encode(const QString &text)
{
    Encoded result;
    if (text.isEmpty())
        return result;
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        result.bytes = text.toLatin1();
        return result;
    }
    thread_local Converter cd("CP950", "UTF-16LE");
    cd.reset();
    // CP950 writes at most two bytes per UTF-16 unit and '?' only one, so this buffer cannot run
    // short.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *inBase = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    char *inp = inBase;
    size_t inLeft = size_t(text.size()) * 2;
    char *outp = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd.get(), &inp, &inLeft, &outp, &outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // No CP950 code: write '?' and skip the character (a surrogate pair counts as one).
            ++result.unmappable;
            *outp++ = '?';
            --outLeft;
            // Turns the byte offset of the failing position into the index of its character.
            const QChar c = text.at((inp - inBase) / 2);
            // A high surrogate with its partner still in the input is skipped as a pair; at the
            // very end only its own two bytes are skipped.
            const size_t skip = (c.isHighSurrogate() && inLeft >= 4) ? 4 : 2;
            inp += skip;
            inLeft -= skip;
            cd.reset();
        } else {
            break;
        }
    }
    out.resize(outp - out.data());
    result.bytes = out;
    return result;
}

bool isWide(QChar c)
{
    // Characters below 0x80 are never wide; the table leaves them unset anyway.
    return c.unicode() >= 0x80 && wideTable().test(c.unicode());
}

int wideCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text)
        count += isWide(c) ? 1 : 0;
    return count;
}

int ansiCode(QChar c)
{
    if (c.unicode() < 0x80)
        return c.unicode();
    // Goes through the full encoder, so an unmappable character comes back as '?'.
    const QByteArray bytes = encode(QString(c)).bytes;
    if (bytes.size() == 2)
        return int(qint16((quint8(bytes[0]) << 8) | quint8(bytes[1])));
    // A one-byte result gives its byte; empty output falls back to the code of '?'.
    return quint8(bytes.isEmpty() ? '?' : bytes[0]);
}

} // namespace qmr::cp950
