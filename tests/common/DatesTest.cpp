/*
 * Tests the date helpers and the fixed clock. Day numbers count whole days from 1899-12-30, and
 * the time of day is the fractional part. The tests cover the fixed-width date text, the forms of
 * date-time text that parseDateTime accepts and refuses, and a FixedClock whose today() follows
 * its own advancing time.
 */
#include "common/Clock.h"
#include "common/Dates.h"

#include <gtest/gtest.h>

using namespace qmr;

TEST(DayNumber, WholeDaysSinceTheEpoch)
{
    struct Case {
        QDate date;
        qint64 day;
    };
    // Real calendar days are counted: from 1899-12-30, 2 days reach 1900-01-01, then 31 plus 28
    // more reach 1 March, giving 61. Earlier dates are negative.
    const Case cases[] = {
        {QDate(1899, 12, 30), 0},
        {QDate(1899, 12, 31), 1},
        {QDate(1900, 3, 1), 61},
        {QDate(2000, 1, 1), 36526},
        {QDate(2026, 12, 16), 46372},
        {QDate(1899, 12, 29), -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dates::dayNumber(c.date), c.day) << c.date.toString().toStdString();
        EXPECT_EQ(dates::dateOfDayNumber(c.day), c.date);
    }
}

TEST(DayNumber, TimeIsTheFraction)
{
    const QDateTime noon(QDate(2000, 1, 1), QTime(18, 0));
    // 18:00 is three quarters of a day, hence .75 on top of the day number.
    EXPECT_DOUBLE_EQ(dates::dayNumber(noon), 36526.75);
    EXPECT_EQ(dates::momentOfDayNumber(36526.75), noon);
}

TEST(DateText, IsTenCharacters)
{
    // Month and day are zero-padded, so the text always has the form yyyy/MM/dd.
    EXPECT_EQ(dates::dateText(QDate(2026, 1, 5)), QStringLiteral("2026/01/05"));
}

TEST(ParseDateTime, AcceptedForms)
{
    struct Case {
        QString text;
        QDateTime expected;
    };
    const QDate d(2026, 1, 5);
    // Slash or dash separators, one-digit parts and surrounding spaces are accepted. A 上午/下午
    // marker may come before or after the time: 上午 12 maps to hour 0, 下午 12 stays 12, and 下午 03
    // becomes 15.
    const Case cases[] = {
        {QStringLiteral("2026/01/05"), QDateTime(d, QTime(0, 0))},
        {QStringLiteral("2026/1/5"), QDateTime(d, QTime(0, 0))},
        {QStringLiteral("2026-01-05"), QDateTime(d, QTime(0, 0))},
        {QStringLiteral(" 2026/1/5 7:08 "), QDateTime(d, QTime(7, 8))},
        {QStringLiteral("2026/1/5 17:08:09"), QDateTime(d, QTime(17, 8, 9))},
        {QStringLiteral("2026/1/5 下午 03:04:05"), QDateTime(d, QTime(15, 4, 5))},
        {QStringLiteral("2026/1/5 上午 12:30:00"), QDateTime(d, QTime(0, 30))},
        {QStringLiteral("2026/1/5 下午 12:30"), QDateTime(d, QTime(12, 30))},
        {QStringLiteral("2026/1/5 03:04:05 下午"), QDateTime(d, QTime(15, 4, 5))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dates::parseDateTime(c.text), c.expected) << c.text.toStdString();
}

TEST(ParseDateTime, RefusedForms)
{
    // Refused: impossible months or days, a two-digit year, hour 25, hour 13 with a 12-hour
    // marker, two markers, and trailing characters.
    const QString refused[] = {
        QString(),
        QStringLiteral("-------------------"),
        QStringLiteral("2026/13/01"),
        QStringLiteral("2026/02/30"),
        QStringLiteral("26/1/5"),
        QStringLiteral("2026/1/5 25:00"),
        QStringLiteral("2026/1/5 下午 13:00"),
        QStringLiteral("2026/1/5 下午 1:00 上午"),
        QStringLiteral("2026/1/5x"),
    };
    for (const QString &text : refused)
        EXPECT_FALSE(dates::parseDateTime(text).has_value()) << text.toStdString();
}

TEST(Clock, FixedClockFixesToday)
{
    // 23:59:30 plus 60 seconds crosses midnight, so today() must follow the advanced time rather
    // than the real date.
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 30)));
    EXPECT_EQ(clock.today(), QDate(2026, 12, 16));
    clock.advanceSeconds(60);
    EXPECT_EQ(clock.today(), QDate(2026, 12, 17));
}
