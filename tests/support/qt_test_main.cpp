// Test runner for tests that need the Qt application: one per process, as in
// the program, on the offscreen platform.

#include "main.h"
#include "platform/application.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    // The boxes are the program's, whatever the test binary is called.
    Application->Title = QStringLiteral("Cestomer");
    Application->Initialize();
    UseProgramTexts();
    return RUN_ALL_TESTS();
}
