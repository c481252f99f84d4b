// The client's own start (the start-up token, the instance lock, the install check, the settings
// and the login window), ending as soon as the login window is shown.
#include "client/ui/ClientApp.h"
#include "common/Platform.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qmr::ui::ClientApp client(qmr::platform::installDir());
    if (!client.start({QStringLiteral("DOLAK4N")}))
        return 1;
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    return app.exec();
}
