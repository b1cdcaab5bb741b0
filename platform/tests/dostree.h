// A temporary host tree with mixed-case names, mapped as drives C: (the host
// root) and D: (a directory of the tree), with the working directory in Game.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

class DosTree : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        root = fs::canonical(tmp_.path());
        testsupport::WriteFile(root / "Game/Sub/MixedCase.Txt", "mixed");
        testsupport::WriteFile(root / "Game/Config.zav", "config");
        testsupport::WriteFile(root / "Game/zav.dat", "data");
        testsupport::WriteFile(root / "Game/.hidden", "h");
        testsupport::WriteFile(root / "d/Inbound/PKT00001.ZAV", "pkt");
        fs::current_path(root / "Game");
        dos::LoadDriveTable("C=/;D=" + (root / "d").string());
    }
    void TearDown() override {
        fs::current_path(oldCwd_);
        dos::LoadDriveTable("C=/");
    }
    // The DOS path of a host path under C: (the host root).
    static std::string Dos(const fs::path& host) {
        std::string s = "C:";
        for (char c : host.string()) s += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    testsupport::TempDir tmp_;
    fs::path oldCwd_;
    fs::path root;  // canonical temporary directory
};
