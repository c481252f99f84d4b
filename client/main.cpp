// QMRmain: the desktop client.
#include "client/ui/ClientApp.h"
#include "common/Platform.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("QMRmain"));
    qmr::ui::ClientApp client(qmr::platform::installDir());
    // The connection is queued, so a finished signal emitted before exec starts still ends the
    // loop once the loop runs. A direct exit call at that point would be lost.
    QObject::connect(&client, &qmr::ui::ClientApp::finished, &application, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    if (!client.start(application.arguments().mid(1)))
        return 0;
    return application.exec();
}
