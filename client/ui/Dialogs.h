// Every modal message box and file dialog of the client goes through here, so that a test can
// answer them in advance: no test ever waits on a dialog.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qmr::ui {

inline const QString kProgramTitle = QStringLiteral("QMRmain");

class Dialogs {
public:
    // A message box with an OK button. An empty title shows the program's title.
    static void message(QWidget *parent, const QString &text, const QString &title = QString());
    // A save dialog; empty when cancelled.
    static QString saveFileName(QWidget *parent, const QString &directory, const QString &suggestedName);

    // Test hooks: while recording, nothing is shown; messages are collected and the next file
    // names are taken from a queue (an empty queue answers "cancelled").
    static void setRecording(bool on);
    static bool recording();
    static QStringList takeMessages();
    static QStringList takeTitles();
    static void setNextFileName(const QString &name);
};

} // namespace qmr::ui
