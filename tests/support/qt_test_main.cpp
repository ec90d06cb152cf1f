// Test runner for tests that need the Qt application: one per process, as in
// the program, on the offscreen platform.

#include "main.h"
#include "platform/application.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The windows remember their maps: in a folder of this run's, never the
    // user's (the programs the tests start inherit it). A test that looks at
    // the store gives itself one of its own.
    TempDir settings;
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    TApplication application(argc, argv);
    // The boxes are the program's, whatever the test binary is called.
    Application->Title = QStringLiteral("Cestomer");
    Application->Initialize();
    UseProgramTexts();
    return RUN_ALL_TESTS();
}
