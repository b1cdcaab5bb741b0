// A game directory for the setup dialogs run in process: ZAV.CFG, a netmail
// folder, a fixed clock, keys pushed ahead and everything the dialog
// writes kept as text besides the screen.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/clock.h"
#include "dos/drives.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/io/sink.h"

namespace setuptest {

namespace fs = std::filesystem;

// Writes to the screen as the console does and keeps every byte written.
class KeepingSink final : public zav::io::LocalSink {
public:
    void Write(std::string_view cp437) override {
        text_.append(cp437);
        LocalSink::Write(cp437);
    }
    void WriteLine(std::string_view cp437 = {}) override {
        text_.append(cp437);
        text_ += "\r\n";
        LocalSink::WriteLine(cp437);
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

using testsupport::NodesCtlEntry;

class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        dos::LoadDriveTable("C=/");
        dos::SetClockForTest(testsupport::Moment(2027, 3, 5, 14, 7, 9));
        fs::create_directories(dir_ / "net");
        harness_ = std::make_unique<testsupport::UiHarness>();
        zav::io::SetSink(&sink_);
    }
    void TearDown() override {
        zav::io::SetSink(nullptr);
        harness_.reset();
        dos::SetClockForTest(std::nullopt);
        fs::current_path(old_);
    }

    // ZAV.CFG with this BBS's address, the game directory (this one), the
    // netmail folder and the code; the other lines empty.
    void WriteConfig(const std::string& own = "1:100/1", const std::string& code = "ABC") {
        std::string s = "\r\n" + own + "\r\n" + GameDir() + "\r\n" + NetmailDir() + "\r\n\r\n" + code + "\r\n";
        for (int i = 7; i <= 24; ++i) s += "\r\n";
        testsupport::WriteFile(dir_ / "zav.cfg", s);
    }
    std::string GameDir() const { return testsupport::DosPath(dir_.path(), true); }
    std::string NetmailDir() const { return testsupport::DosPath(dir_ / "net", true); }

    void Type(const std::string& keys) { harness_->Type(keys); }
    std::string Read(const std::string& name) const {
        return fs::exists(dir_ / name) ? testsupport::ReadFile(dir_ / name) : "<missing>";
    }
    bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
    const std::string& Said() const { return sink_.Text(); }
    size_t KeysLeft() { return harness_->Keys().Pending(); }

    testsupport::TempDir dir_;
    fs::path old_;
    std::unique_ptr<testsupport::UiHarness> harness_;
    KeepingSink sink_;
};

}  // namespace setuptest
