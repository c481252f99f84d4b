/*
 * Converts between dates and day numbers counted from the epoch, keeping a time as the fraction of
 * a day. It also formats dates and parses date and time texts with one regular expression, whose
 * fields QDate and QTime then range-check.
 */
#include "common/Dates.h"

#include <QRegularExpression>
#include <cmath>

namespace qmr::dates {

qint64 dayNumber(const QDate &date) { return epoch().daysTo(date); }

double dayNumber(const QDateTime &moment)
{
    const QTime t = moment.time();
    // Example: 2000/01/01 06:00 is day 36526 plus 21600000/86400000 of a day, that is 36526.25.
    return double(dayNumber(moment.date())) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

QDate dateOfDayNumber(qint64 day) { return epoch().addDays(day); }

QDateTime momentOfDayNumber(double day)
{
    // floor, not truncation, keeps negative numbers right: -0.25 gives day -1 plus 0.75, that is
    // 29 December 1899 at 18:00.
    const double whole = std::floor(day);
    const int msecs = int(std::llround((day - whole) * 86400000.0));
    QDateTime moment(dateOfDayNumber(qint64(whole)), QTime(0, 0));
    return moment.addMSecs(msecs);
}

QString dateText(const QDate &date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Built once; groups 4 and 8 are the markers before and after the time, and groups 5 to 7 are
    // hours, minutes and seconds.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})"
        "(?:\\s+(上午|下午)?\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(上午|下午)?)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (m.captured(5).isEmpty())
        return QDateTime(date, QTime(0, 0));

    const QString before = m.captured(4), after = m.captured(8);
    // A marker on both sides is ambiguous and rejected.
    if (!before.isEmpty() && !after.isEmpty())
        return std::nullopt;
    const QString marker = before.isEmpty() ? after : before;
    int hour = m.captured(5).toInt();
    if (!marker.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        const bool afternoon = marker == QStringLiteral("下午");
        // 12 maps to 0 before the afternoon shift: 上午 12 gives 0, 下午 12 gives 12, and 下午 1 gives
        // 13.
        hour = (hour % 12) + (afternoon ? 12 : 0);
    }
    const QTime time(hour, m.captured(6).toInt(), m.captured(7).isEmpty() ? 0 : m.captured(7).toInt());
    // Without a marker the hour is taken as given, so 24:00 or 9:75 fail here.
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace qmr::dates
