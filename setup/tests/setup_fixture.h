// A game directory as the current directory and the in-process harness:
// keys pushed ahead, the screen read back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/screen.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/io/keys.h"
#include "zav/text.h"

namespace setuptest {

namespace fs = std::filesystem;

// CR LF after every line.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The DOS form of a host directory as CheckPath stores it: C:\TMP\X\GAME\ .
inline std::string DosDir(const fs::path& host) { return zav::UpperText(testsupport::DosPath(host, true)); }

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::create_directories(game());
        fs::current_path(game());
        dos::LoadDriveTable("C=/");
    }
    void TearDown() override {
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    fs::path game() const { return tmp_ / "game"; }
    fs::path dir(const std::string& name) const { return tmp_ / name; }
    // Names are matched without regard to case, as DOS matches them (new
    // files are made in lower case).
    fs::path Find(const std::string& name) const {
        const std::string want = zav::UpperText(name);
        for (const auto& e : fs::directory_iterator(game()))
            if (zav::UpperText(e.path().filename().string()) == want) return e.path();
        return game() / name;
    }
    bool Exists(const std::string& name) const { return fs::exists(Find(name)); }
    std::string Read(const std::string& name) const { return testsupport::ReadFile(Find(name)); }
    void Write(const std::string& name, const std::string& bytes) const {
        testsupport::WriteFile(game() / name, bytes);
    }
    // The screen rows as text, for failure messages.
    std::string Screen() const { return ui_.Screen(); }
    // Whether any row of the screen holds the text.
    bool ScreenHas(const std::string& text) const { return ui_.Screen().find(text) != std::string::npos; }

    void Type(const std::string& keys) { ui_.Type(keys); }
    void Press(zav::io::Key key) { ui_.Press(key); }

    testsupport::TempDir tmp_;
    testsupport::UiHarness ui_;

private:
    fs::path old_;
};

}  // namespace setuptest

namespace setuptest {

// The screen memory (characters and attributes) at one moment.
struct Snapshot {
    std::vector<uint8_t> cells;
    uint8_t Char(int col, int row) const { return cells[((row - 1) * 80 + (col - 1)) * 2]; }
    uint8_t Attr(int col, int row) const { return cells[((row - 1) * 80 + (col - 1)) * 2 + 1]; }
    std::string Text(int col, int row, int len) const {
        std::string s;
        for (int c = col; c < col + len; ++c) s += static_cast<char>(Char(c, row));
        return s;
    }
    bool Has(const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (Text(1, r, 80).find(text) != std::string::npos) return true;
        return false;
    }
};

Snapshot TakeSnapshot();

// Keys from the harness's queue, with the screen recorded just before
// every read: what the sysop saw when each key was pressed.
class RecordingKeys final : public zav::io::KeySource {
public:
    explicit RecordingKeys(zav::io::KeySource& inner) : inner_(inner) { zav::io::SetKeys(this); }
    ~RecordingKeys() override { zav::io::SetKeys(nullptr); }
    zav::io::Key Read() override {
        seen.push_back(TakeSnapshot());
        return inner_.Read();
    }
    bool Wait(int ms) override { return inner_.Wait(ms); }
    bool Exhausted() const override { return inner_.Exhausted(); }

    std::vector<Snapshot> seen;

private:
    zav::io::KeySource& inner_;
};

}  // namespace setuptest

inline setuptest::Snapshot setuptest::TakeSnapshot() {
    const uint8_t* v = dos::VideoMemory();
    return Snapshot{std::vector<uint8_t>(v, v + dos::kScreenBytes)};
}
