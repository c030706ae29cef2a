// The end-to-end tests drive the real programs on a private X server; the test itself needs Qt only
// for its local sockets and for reading screens, and runs as a plain application. The engine's
// session list lives as long as the tests, so the tables can be read between the steps.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "engine/dataset/StrataSession.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::TStrataEngine engine;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
