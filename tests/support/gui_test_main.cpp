// Widget tests run without a display: the offscreen platform, one
// application object for the whole run.
#include "application.h"

#include <gtest/gtest.h>

using namespace kv512;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
