// Second process for the tests:
//   probe write APP SECTION KEY VALUE    write a setting
//   probe read APP SECTION KEY           print a setting
//   probe lock PATH                      exit 0 when the lock could be taken, 1 otherwise
#include "common/Platform.h"
#include "common/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    qmr::SettingsStore store;
    if (args.size() == 5 && args[0] == QLatin1String("write"))
        return store.write(args[1], args[2], args[3], args[4]) ? 2 : 0;
    if (args.size() == 4 && args[0] == QLatin1String("read")) {
        QTextStream(stdout) << store.read(args[1], args[2], args[3]);
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("lock")) {
        qmr::platform::InstanceLock lock;
        return lock.acquire(args[1]) ? 0 : 1;
    }
    return 3;
}
