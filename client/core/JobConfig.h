// The user's job configuration: a header line beginning with "作業別", then one record per line
// with five fields (display name, kind, job code, parent key, own key), which the main window
// turns into its folder tree.
#pragma once

#include "common/Failure.h"

#include <QList>
#include <QString>

namespace qmr::jobs {

inline const QString kHeaderWord = QStringLiteral("作業別");

enum class Kind { Send, Receive, Group };

struct JobRecord {
    QString displayName;
    Kind kind = Kind::Group;
    QString jobCode;
    QString parentKey; // "0" for a top-level node
    QString key;
};

struct JobConfig {
    bool headerFound = false;
    QList<JobRecord> records; // the records read before any failure
    Failure failure;          // a record without all its fields, an unknown parent, a repeated key
};

// Every field is taken without surrounding spaces. Records follow the header five fields at a
// time; a parent must come before its children and keys are unique.
JobConfig parseJobConfig(const QString &reply);

// A receive-job list entry: the job code padded with blanks and cut to 20 characters, then the
// display name.
QString receiveListEntry(const JobRecord &record);
QString jobCodeOfEntry(const QString &entry);
QString displayNameOfEntry(const QString &entry);

} // namespace qmr::jobs
