// Day numbers, date texts and the parser of dates and times that come from files and the server.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qmr::dates {

// The day of day number 0.
inline QDate epoch() { return QDate(1899, 12, 30); }

// Whole days since 30 December 1899.
qint64 dayNumber(const QDate &date);
// Days since 30 December 1899 with the time as the fraction of the day.
double dayNumber(const QDateTime &moment);
QDate dateOfDayNumber(qint64 day);
QDateTime momentOfDayNumber(double day);

// The date as yyyy/MM/dd (always 10 characters).
QString dateText(const QDate &date);

// Reads "yyyy/M/d" or "yyyy-M-d", optionally followed by a time "H:mm" or "H:mm:ss"; the
// markers 上午 (morning) and 下午 (afternoon), before or after the time, make it a 12-hour time.
// Surrounding spaces are ignored. Nothing for anything else.
std::optional<QDateTime> parseDateTime(const QString &text);

} // namespace qmr::dates
