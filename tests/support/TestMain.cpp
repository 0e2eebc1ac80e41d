// The main of every test program of units without a window: a
// QCoreApplication, for the units that ask the application for its folder or
// queue work on its event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
