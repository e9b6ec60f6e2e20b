#include "app/TGui.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The portal client runs on the GUI thread's event loop; windows use Qt's
// offscreen platform. Test discovery runs this binary without a display.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InitializeTGui();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    FinalizeTGui();
    return status;
}
