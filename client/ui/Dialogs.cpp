/*
 * One process-wide recorder decides whether dialogs are shown or answered from memory.
 * takeMessages also clears the recorded titles, so read the titles with takeTitles before taking
 * the messages.
 */
#include "client/ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qmr::ui {

namespace {
struct Recorder {
    bool on = false;
    QStringList messages;
    QStringList titles;
    QStringList fileNames;
};
Recorder &recorder()
{
    // The recorder is created on first use and kept for the whole process, so recording set in one
    // place holds for every later dialog.
    static Recorder r;
    return r;
}
} // namespace

void Dialogs::message(QWidget *parent, const QString &text, const QString &title)
{
    const QString shownTitle = title.isEmpty() ? kProgramTitle : title;
    if (recorder().on) {
        recorder().messages.append(text);
        recorder().titles.append(shownTitle);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, shownTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

QString Dialogs::saveFileName(QWidget *parent, const QString &directory, const QString &suggestedName)
{
    if (recorder().on)
        return recorder().fileNames.isEmpty() ? QString() : recorder().fileNames.takeFirst();
    // The suggested name is joined to the directory to form the dialog's starting path.
    return QFileDialog::getSaveFileName(parent, QString(), directory + QLatin1Char('/') + suggestedName);
}

void Dialogs::setRecording(bool on) { recorder().on = on; }
bool Dialogs::recording() { return recorder().on; }

QStringList Dialogs::takeMessages()
{
    recorder().titles.clear();
    return std::exchange(recorder().messages, {});
}

QStringList Dialogs::takeTitles() { return std::exchange(recorder().titles, {}); }

void Dialogs::setNextFileName(const QString &name) { recorder().fileNames.append(name); }

} // namespace qmr::ui
