#include "client/ui/Dialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // No test may wait on a dialog: every message is recorded instead.
    qmr::ui::Dialogs::setRecording(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
