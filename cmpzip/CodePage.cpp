/*
 * Converts text between UTF-8 and code page 950 through iconv. Converter owns one iconv descriptor
 * for a single call. toCp950 fails as a whole on any unconvertible character, while fromCp950
 * replaces each bad byte with U+FFFD and carries on. splitCharacters checks UTF-8 lead and
 * continuation bytes so that callers can work character by character.
 */
#include "cmpzip/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace cmpzip::codepage {

namespace {
// Closes the descriptor only when iconv_open succeeded. Copying is disabled so that a descriptor
// is never closed twice.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    iconv_t handle() const { return cd_; }

private:
    iconv_t cd_;
};

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Returns 0 for continuation bytes 0x80–0xBF, for 0xC0, 0xC1 and for 0xF5 and above, so
// splitCharacters rejects them as lead bytes.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}
} // namespace

bool splitCharacters(const std::string &utf8, std::vector<std::string> &characters)
{
    characters.clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        const int length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        if (length == 0 || i + std::size_t(length) > utf8.size())
            return false;
        // Each following byte must have the form 10xxxxxx.
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0xC0) != 0x80)
                return false;
        }
        characters.push_back(utf8.substr(i, std::size_t(length)));
        i += std::size_t(length);
    }
    return true;
}

bool toCp950(const std::string &utf8, std::string &cp950)
{
    cp950.clear();
    if (utf8.empty())
        return true;
    Converter conv("CP950", "UTF-8");
    if (!conv.ok())
        return false;
    std::string in = utf8;
    // Every character takes at least one UTF-8 byte and gives at most two CP950 bytes, so twice
    // the input is enough; the 8 extra bytes cover the flush.
    std::string out(utf8.size() * 2 + 8, '\0');
    char *inPtr = in.data();
    std::size_t inLeft = in.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(conv.handle(), &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1))
        return false;
    // A null input flushes any final shift state into the output.
    if (iconv(conv.handle(), nullptr, nullptr, &outPtr, &outLeft) == std::size_t(-1))
        return false;
    out.resize(out.size() - outLeft);
    cp950 = std::move(out);
    return true;
}

std::string fromCp950(const std::string &cp950)
{
    std::string result;
    Converter conv("UTF-8", "CP950");
    if (!conv.ok())
        return result;
    std::string in = cp950;
    char *inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Output converted before an error is appended first, so nothing already produced is lost.
        const std::size_t rc = iconv(conv.handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(buffer, std::size_t(outPtr - buffer));
        if (rc == std::size_t(-1)) {
            // E2BIG means only that the buffer filled up; the loop resumes with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or a character cut off at the end: replace one byte and go on.
            result += kReplacement;
            // One byte is skipped and the conversion state is reset, so the next byte starts
            // afresh.
            ++inPtr;
            --inLeft;
            iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

std::string trimSpaces(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    // "  ab " becomes "ab"; tabs and other whitespace stay.
    return text.substr(first, last - first + 1);
}

} // namespace cmpzip::codepage
