// startup_vs_hello: process start to the login window shown, against a minimal Qt Widgets
// program that shows one window, both started the same way in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Starts program 15 times and returns the fastest wall time from start to exit. Any run that takes
// over 30 s or exits nonzero returns -1.
double best(const QString &program, const QProcessEnvironment &env)
{
    double fastest = 1e9;
    for (int run = 0; run < 15; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, {});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return -1;
        fastest = std::min(fastest, double(t.nsecsElapsed()) / 1e9);
    }
    return fastest;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets windows be shown with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The home, config and runtime paths all point into one temporary folder, which both programs
    // and every run share.
    env.insert(QStringLiteral("QMR_HOME"), dir.filePath(QStringLiteral("QMR")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // CLIENT_PROBE and HELLO_PROBE are macros that give the paths of the two probe programs.
    const double client = best(QStringLiteral(CLIENT_PROBE), env);
    const double hello = best(QStringLiteral(HELLO_PROBE), env);
    if (client < 0 || hello < 0)
        return 1;
    std::printf("startup_seconds: %.3f\n", client);
    std::printf("hello_seconds: %.3f\n", hello);
    std::printf("startup_vs_hello: %.2f\n", client / hello);
    return 0;
}
