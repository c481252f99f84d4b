// GoogleTest with a QCoreApplication, which the fetch component's event loop needs.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Every server here is on 127.0.0.1; a proxy from the environment must not get in the way.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "QMR_CA_FILE"})
        qunsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
