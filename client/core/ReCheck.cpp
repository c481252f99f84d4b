#include "client/core/ReCheck.h"

#include "common/SystemConstants.h"

#include <cstring>

namespace qmr {

namespace {
constexpr qsizetype kHeaderSize = 97;
constexpr int kMaxShift = 10;

bool markersAt(const unsigned char *b, qsizetype i)
{
    return b[i + 1] == (b[i] ^ kMarkerMaskA) && b[i + 3] == (b[i + 2] ^ kMarkerMaskB);
}
} // namespace

ReCheckResult reCheck(QByteArray &bytes)
{
    ReCheckResult result;
    const qsizetype size = bytes.size();
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());

    // Container start: index 0, else the first of 1 to 10 whose marker relations hold. Every read
    // is bounded by the buffer; a buffer too short for a read ends the check as a read failure.
    if (size < 4)
        return result;
    int shift = -1;
    if (markersAt(b, 0)) {
        shift = 0;
    } else {
        for (int i = 1; i <= kMaxShift; ++i) {
            if (i + 3 >= size)
                return result;
            if (markersAt(b, i)) {
                shift = i;
                break;
            }
        }
    }
    if (shift < 0) {
        result.code = ReCheckResult::NoContainer;
        return result;
    }
    if (shift + 11 >= size)
        return result;

    const unsigned key = b[shift + 4];
    unsigned char stored[4];
    for (int m = 0; m < 4; ++m)
        stored[m] = b[shift + 8 + m] ^ kKeyTable[key + m];

    // Payload lanes, counted from the first payload byte.
    unsigned char computed[4] = {0, 0, 0, 0};
    const qsizetype payloadStart = shift + kHeaderSize;
    const qsizetype payloadSize = size > payloadStart ? size - payloadStart : 0;
    const unsigned char *p = b + payloadStart;
    qsizetype j = 0;
    quint32 wide = 0;
    for (; j + 4 <= payloadSize; j += 4) {
        quint32 word;
        std::memcpy(&word, p + j, 4);
        wide ^= word;
    }
    std::memcpy(computed, &wide, 4);
    for (; j < payloadSize; ++j)
        computed[j % 4] ^= p[j];

    int differing = 0;
    for (int m = 0; m < 4; ++m)
        differing += stored[m] != computed[m] ? 1 : 0;
    result.shift = shift;
    if (differing == 0) {
        result.code = ReCheckResult::Intact;
        return result;
    }
    if (differing > 2) {
        result.code = ReCheckResult::Damaged;
        return result;
    }
    // The last received byte of each disagreeing lane gets the value that makes its lane agree
    // when it arrived as 0, the usual damage of a transfer that lost its final bytes. Lanes count
    // from the payload start, so the right byte is found behind stray leading bytes too. A lane
    // with no byte at all cannot be repaired: the repair must never write into the header.
    qsizetype positions[4] = {-1, -1, -1, -1};
    for (int m = 0; m < 4; ++m) {
        if (stored[m] == computed[m])
            continue;
        if (payloadSize <= m) {
            result.code = ReCheckResult::Damaged;
            return result;
        }
        positions[m] = payloadStart + (payloadSize - 1) - (((payloadSize - 1) - m) % 4);
    }
    char *w = bytes.data();
    for (int m = 0; m < 4; ++m) {
        if (positions[m] >= 0)
            w[positions[m]] = char(stored[m] ^ computed[m]);
    }
    result.code = differing;
    return result;
}

} // namespace qmr
