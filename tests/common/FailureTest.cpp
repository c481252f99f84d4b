/*
 * Checks that errno values map onto the program's failure numbering and that known and unknown
 * numbers both get a description.
 */
#include "common/Failure.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace qmr;

TEST(Failure, ErrnoMapsOntoTheNumbering)
{
    struct Case {
        int err;
        int number;
    };
    // EACCES and EPERM share 70, and errno 0 maps to 0.
    const Case cases[] = {
        {ENOENT, 53}, {EACCES, 70}, {EPERM, 70}, {ENOSPC, 61}, {EIO, 57},
        {EMFILE, 67}, {ENOTDIR, 76}, {EXDEV, 75}, {0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureNumberForErrno(c.err), c.number) << c.err;
    const Failure f = Failure::fromErrno(ENOENT);
    EXPECT_EQ(f.number, 53);
    EXPECT_FALSE(f.description.isEmpty());
    EXPECT_TRUE(f.failed());
}

TEST(Failure, DescriptionsOfKnownAndUnknownNumbers)
{
    EXPECT_EQ(Failure::of(FailureNumber::StillExecuting).number, 35764);
    EXPECT_EQ(failureDescription(35764), QStringLiteral("Still executing last request"));
    EXPECT_EQ(failureDescription(53), QStringLiteral("File not found"));
    // An unknown number still gets some nonempty description.
    EXPECT_FALSE(failureDescription(12345).isEmpty());
    EXPECT_FALSE(Failure::none().failed());
}
