#include "ui/TGui.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Test discovery runs this binary at build time, without a display.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InitializeTGui();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    FinalizeTGui();
    return status;
}
