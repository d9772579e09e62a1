// main() of every window test program: one application object, the program's own, on the
// offscreen platform for all tests.

#include <gtest/gtest.h>

#include "widgets/ui/application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    kv::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
