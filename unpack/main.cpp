// UnzipK4N: started by the desktop with the path of an encoded archive to open.
#include "unpack/UnpackTool.h"

#include "common/ArchivePassPhrase.h"
#include "common/Platform.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// A message box, with the application made only when there is something to show: a successful
// run needs no display at all.
class BoxSink : public unpack::MessageSink {
public:
    BoxSink(int &argc, char **argv) : argc_(argc), argv_(argv) {}

    void show(const std::string &title, const std::string &text) override
    {
        if (!QApplication::instance())
            app_ = std::make_unique<QApplication>(argc_, argv_);
        QString body = QString::fromStdString(text);
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), body, QMessageBox::Ok);
        box.exec();
    }

private:
    int &argc_;
    char **argv_;
    std::unique_ptr<QApplication> app_;
};

// For tests: the message text on standard error instead of a box.
class StreamSink : public unpack::MessageSink {
public:
    void show(const std::string &, const std::string &text) override
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
};
} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string passPhrase =
        qmr::archivePassPhrase(qmr::platform::installDir()).toStdString();
    const char *messages = std::getenv("QMR_UNPACK_MESSAGES");
    if (messages && std::strcmp(messages, "stderr") == 0) {
        StreamSink sink;
        unpack::run(arguments, passPhrase, sink);
    } else {
        BoxSink sink(argc, argv);
        unpack::run(arguments, passPhrase, sink);
    }
    return 0;
}
