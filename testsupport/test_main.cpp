// The main of every test program: tests see the C locale (CP437 bytes go
// out as they are) unless a test chooses otherwise, and find the programs
// built beside them.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("LC_ALL", "C", 1);
    setenv("ZAV_BIN_DIR", ZAV_BIN_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
