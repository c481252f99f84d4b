// Checks a downloaded attachment container against its own header before it is stored: finds
// where it starts behind stray bytes, compares the payload checksum lanes and repairs up to two
// lanes in place. Needs neither the pass phrase nor any unmasking of the payload.
#pragma once

#include <QByteArray>

namespace qmr {

struct ReCheckResult {
    enum Code {
        Intact = 0,        // stored and computed checksum agree
        RepairedOne = 1,   // one lane disagreed, one byte rewritten
        RepairedTwo = 2,   // two lanes disagreed, two bytes rewritten
        Damaged = 3,       // three or four lanes disagree (or a lane cannot be repaired)
        NoContainer = 4,   // no container start at index 0 to 10
        ReadFailed = 5,    // too short to hold the header fields
    };
    int code = ReadFailed;
    int shift = 0;         // index at which the container starts; drop that many bytes to store it

    bool storable() const { return code < Damaged; }
};

// The container's bytes may be changed in place by the repair.
ReCheckResult reCheck(QByteArray &bytes);

} // namespace qmr
