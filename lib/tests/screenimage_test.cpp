// Saving and restoring the text screen, the segment chosen at start-up, and
// the start order of screen image and DESQview probe.
#include "zav/screenimage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../../platform/tests/ptyrun.h"
#include "dos/screen.h"
#include "testsupport/testsupport.h"

namespace {

class Image : public ::testing::Test {
protected:
    // The screen's state belongs to the whole process, so window, colours and content left by an
    // earlier test are cleared before the next.
    void SetUp() override {
        dos::SetLocalTerminalForTest(-1, -1, -1);
        dos::ResetScreenForTest();
    }
};

TEST_F(Image, SaveAndRestoreRoundTrip) {
    uint8_t* mem = dos::VideoMemory();
    // 7 and 256 have no common factor, so the pattern runs through 256 different bytes before it
    // repeats, and a shifted or partly copied image shows.
    for (int i = 0; i < dos::kScreenBytes; ++i) mem[i] = static_cast<uint8_t>(i * 7 + 3);
    dos::SetWindow(20, 5, 60, 20);
    // The window starts at column 20, row 5: 20 + 4 - 1 = 23 and 5 + 3 - 1 = 7.
    dos::GotoXY(4, 3);  // screen column 23, row 7
    zav::ScreenImage image;
    zav::SaveScreen(image);
    EXPECT_EQ(image.col, 23) << "1-based screen coordinates";
    EXPECT_EQ(image.row, 7);
    EXPECT_EQ(std::memcmp(image.cells, mem, dos::kScreenBytes), 0);

    // The window is opened to the full screen first, or ClrScr would leave the cells outside it
    // unchanged and the restore would prove less.
    dos::SetWindow(1, 1, 80, 25);
    dos::SetTextAttr(0x1F);
    dos::ClrScr();
    dos::ConWrite("changed");
    zav::RestoreScreen(image);
    for (int i = 0; i < dos::kScreenBytes; ++i) ASSERT_EQ(mem[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    int col, row;
    dos::GetHardwareCursor(col, row);
    // The hardware cursor counts from 0, the image from 1, so 23 and 7 become 22 and 6.
    EXPECT_EQ(col, 22);
    EXPECT_EQ(row, 6);
}

TEST_F(Image, StartupTakesTheSegmentOfTheVideoMode) {
    struct {
        int mode;
        uint16_t segment;
        bool mono;
    } rows[] = {{7, 0xB000, true}, {3, 0xB800, false}, {0x13, 0xB800, false}, {1, 0xB800, false}};
    for (auto& r : rows) {
        dos::SetBiosVideoMode(r.mode);
        // New text per mode makes an image kept from the previous round differ from the screen.
        dos::ConWrite("m" + std::to_string(r.mode));
        zav::ScreenStartup();
        EXPECT_EQ(zav::ScreenUnit().ScreenSegment, r.segment) << r.mode;
        EXPECT_EQ(zav::ScreenUnit().IsMonochrome, r.mono) << r.mode;
        EXPECT_EQ(std::memcmp(zav::ScreenUnit().StartupScreen.cells, dos::VideoMemory(), dos::kScreenBytes), 0);
    }
}

// The screen is saved before DESQview is probed, so restoring the start-up
// image takes the announcement away again.
TEST(StartOrder, AnnouncementIsNotPartOfTheStartupImage) {
    testsupport::TempDir dir;
    auto r = ptyrun::Run(CONSOLEPROBE, {"startup-dv", "out=" + (dir / "rows").string()}, {});
    EXPECT_EQ(r.exitCode, 0);
    std::string rows = testsupport::ReadFile(dir / "rows");
    // Three rows of 80 with two line ends between them, so the rows start at 0, 81 and 162.
    ASSERT_EQ(rows.size(), 3u * 80 + 2);
    EXPECT_EQ(rows.substr(0, 27), "\xED DESQview 2.26 Detected \xED ") << "shown while running";
    EXPECT_EQ(rows.substr(81, 7), "before ") << "restored";
    EXPECT_EQ(rows.substr(162), std::string(80, ' ')) << "without the announcement";
}

TEST(StartOrder, WithoutATerminalTheLinesComeInOrder) {
    testsupport::TempDir dir;
    auto r = testsupport::Run(CONSOLEPROBE, {"startup-dv", "out=" + (dir / "rows").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "before\n\xED DESQview 2.26 Detected \xED\n");
}

}  // namespace
