/*
 * Unit tests of the password code helpers. They check one fixed worked value, the padding of short
 * ids to seven characters, and the round trip in which a generated code gives back its kept
 * characters. They also check that a code counts as system-issued only for the id it was made
 * from.
 */
#include "common/PasswordCode.h"

#include <gtest/gtest.h>

using namespace qmr;

TEST(PasswordCode, WorkedExampleWithNegativeDifference)
{
    // Sums 163, 129, 129, 97 less the check offsets give 6C, 27, 60 and -11 = FFF5.
    EXPECT_EQ(systemPasswordCode(QStringLiteral("AAAA"), QStringLiteral("B")),
              QStringLiteral("A6ACA2A76F05"));
}

// codeIdText pads an id shorter than seven characters with trailing blanks and leaves a longer
// one, blanks included, as it is; so "ABCD" and "ABCD   " must give the same code.
TEST(PasswordCode, ShortIdIsPaddedToSevenCharacters)
{
    EXPECT_EQ(codeIdText(QStringLiteral("ABCD")), QStringLiteral("ABCD   "));
    EXPECT_EQ(codeIdText(QStringLiteral(" LONGERID ")), QStringLiteral(" LONGERID "));
    EXPECT_EQ(systemPasswordCode(QStringLiteral("QMR8"), QStringLiteral("ABCD")),
              systemPasswordCode(QStringLiteral("QMR8"), QStringLiteral("ABCD   ")));
}

// The 12-character code carries the four kept characters and is tied to its id; a three-character
// kept part gives an empty code.
TEST(PasswordCode, CodeIsItsOwnSystemIssuedPassword)
{
    const QString code = systemPasswordCode(QStringLiteral("QMR8"), QStringLiteral("INIT01"));
    ASSERT_EQ(code.size(), 12);
    EXPECT_EQ(keptCharacters(code), QStringLiteral("QMR8"));
    EXPECT_TRUE(isSystemIssuedPassword(code, QStringLiteral("INIT01")));
    EXPECT_FALSE(isSystemIssuedPassword(code, QStringLiteral("OTHER1")));
    EXPECT_FALSE(isSystemIssuedPassword(QStringLiteral("QMRDEMO1"), QStringLiteral("INIT01")));
    EXPECT_TRUE(systemPasswordCode(QStringLiteral("QMR"), QStringLiteral("X")).isEmpty());
}
