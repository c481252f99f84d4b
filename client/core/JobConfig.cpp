/*
 * Parses the job configuration reply into records, checking parent order and key uniqueness as it
 * goes. It also formats and splits the fixed-width entries of the receive-job list.
 */
#include "client/core/JobConfig.h"

#include <QSet>
#include <QStringList>

namespace qmr::jobs {

namespace {
constexpr int kFields = 5;
constexpr qsizetype kCodeWidth = 20;

Kind kindOf(const QString &field)
{
    if (field == QLatin1String("S"))
        return Kind::Send;
    if (field == QLatin1String("R"))
        return Kind::Receive;
    // Any kind other than S or R, an empty field included, becomes a group node.
    return Kind::Group;
}
} // namespace

JobConfig parseJobConfig(const QString &reply)
{
    JobConfig config;
    QString text = reply;
    // Line ends become commas so that lines and fields split alike. The loop skips the first five
    // elements as the header.
    text.replace(QLatin1String("\r\n"), QLatin1String(","));
    const QStringList elements = text.split(QLatin1Char(','));
    if (!text.startsWith(kHeaderWord))
        return config;
    config.headerFound = true;

    QSet<QString> keys;
    for (qsizetype at = kFields; at < elements.size(); at += kFields) {
        // A trailing incomplete record stops parsing. For example, 13 elements hold the header and
        // one record, and the three left over set OutOfRange.
        if (at + kFields > elements.size()) {
            config.failure = Failure::of(FailureNumber::OutOfRange);
            break;
        }
        JobRecord r{elements[at].trimmed(), kindOf(elements[at + 1].trimmed()),
                    elements[at + 2].trimmed(), elements[at + 3].trimmed(), elements[at + 4].trimmed()};
        // A parent is found only if its record came earlier; the key "0" needs no parent.
        if (r.parentKey != QLatin1String("0") && !keys.contains(r.parentKey)) {
            config.failure = Failure::of(FailureNumber::ElementNotFound);
            break;
        }
        if (keys.contains(r.key)) {
            config.failure = Failure::of(FailureNumber::KeyNotUnique);
            break;
        }
        keys.insert(r.key);
        config.records.append(r);
    }
    return config;
}

QString receiveListEntry(const JobRecord &record)
{
    // Truncating justification pads a short code and cuts a long one to exactly 20 characters, so
    // the display name always starts at column 20.
    return record.jobCode.leftJustified(kCodeWidth, QLatin1Char(' '), true) + record.displayName;
}

// Trimming removes the padding; a code that was longer than 20 characters comes back cut.
QString jobCodeOfEntry(const QString &entry) { return entry.left(kCodeWidth).trimmed(); }

QString displayNameOfEntry(const QString &entry) { return entry.mid(kCodeWidth).trimmed(); }

} // namespace qmr::jobs
