// A test directory that is the current directory of the DOS layer, with
// helpers to make files and archives in it and to look at the results.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/files.h"
#include "testsupport/testsupport.h"
#include "zav/lzh.h"

namespace zav::testing {

namespace fs = std::filesystem;

// DOS path of a host path on the default drive table (C: is the host root).
inline std::string DosPath(const fs::path& host) {
    std::string s = "C:" + fs::absolute(host).lexically_normal().string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        work_ = tmp_.path() / "work";
        fs::create_directories(work_);
        fs::current_path(work_);
        dos::LoadDriveTable("C=/");
    }
    void TearDown() override {
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }

    fs::path Host(const std::string& rel) const { return work_ / rel; }
    void Write(const std::string& rel, const std::string& bytes) { testsupport::WriteFile(Host(rel), bytes); }
    std::string Read(const std::string& rel) const { return testsupport::ReadFile(Host(rel)); }
    bool Exists(const std::string& rel) const { return fs::exists(Host(rel)); }
    // Every entry below the work directory, as relative host paths ("a/b").
    std::vector<std::string> Tree() const {
        std::vector<std::string> v;
        for (auto& e : fs::recursive_directory_iterator(work_))
            v.push_back(fs::relative(e.path(), work_).string() + (e.is_directory() ? "/" : ""));
        std::sort(v.begin(), v.end());
        return v;
    }
    // Nothing appeared beside the work directory.
    std::vector<std::string> Outside() const { return testsupport::ListDir(tmp_.path()); }

    static std::unique_ptr<LzhWriter> Create(const std::string& name) {
        auto w = CreateArchive(name);
        EXPECT_TRUE(w) << "CreateArchive " << name << ": " << InitStatus;
        return w;
    }
    // Adds the names (or masks) to the archive, made anew or updated;
    // returns the error code.
    static int Add(const std::string& archive, const std::vector<std::string>& names, uint16_t options = 0) {
        auto w = OpenForUpdate(archive);
        if (!w) w = CreateArchive(archive);
        if (!w) return 10000 + InitStatus;
        w->SetOption(options);
        FileSpecList list;
        for (auto& n : names) list.AddMask(n);
        w->AddFiles(list);
        return w->TakeError();
    }
    // `listedFirst`: the members are listed before, and that list is
    // extracted (ExtractListed).
    static int ExtractAll(const std::string& archive, uint16_t options = 0, const std::string& mask = "*.*",
                          bool listedFirst = false) {
        auto r = OpenArchive(archive);
        if (!r) return 10000 + InitStatus;
        r->SetOption(options);
        if (listedFirst) {
            LzhMemberList list;
            if (int rc = r->ListMembers(list, nullptr)) return rc;
            r->ExtractListed(list, mask);
        } else {
            r->Extract(mask);
        }
        return r->TakeError();
    }

    struct Listed {
        LzhHeader h;
        uint32_t dataPos;
    };
    static std::vector<Listed> List(const std::string& archive, int* error = nullptr) {
        std::vector<Listed> v;
        auto r = OpenArchive(archive);
        if (!r) {
            if (error) *error = 10000 + InitStatus;
            return v;
        }
        LzhMemberList list;
        int rc = r->ListMembers(list, nullptr);
        if (error) *error = rc;
        for (LzhMember* m = list.Head; m; m = m->Next) v.push_back({m->Header, m->DataPos});
        return v;
    }

    testsupport::TempDir tmp_;
    fs::path work_;
    fs::path old_;
};

// Hand-made level-0 member: header bytes (with `extra` bytes after the
// name's CRC) followed by the data.
inline std::string MakeMember(const std::string& name, const std::string& data, char method = '0',
                              uint32_t origSize = UINT32_MAX, uint16_t crc = 0xFFFF, const std::string& extra = "",
                              uint32_t packedSize = UINT32_MAX) {
    LzhHeader h;
    h.SetMethod(method);
    h.Name = name;
    h.PackedSize = packedSize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : packedSize;
    h.OrigSize = origSize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : origSize;
    h.Time = 0x6000;  // 12:00:00
    h.Date = 0x2A21;  // 2001-01-01
    h.Attr = 0x20;
    h.Crc = crc == 0xFFFF ? Crc16(0, data.data(), data.size()) : crc;
    uint8_t raw[kLzhMaxHeaderBytes + 64];
    size_t n = SerializeLzhHeader(h, raw);
    std::string s(reinterpret_cast<char*>(raw), n);
    if (!extra.empty()) {
        s[0] = static_cast<char>(s[0] + extra.size());
        s += extra;
        unsigned sum = 0;
        for (size_t i = 2; i < s.size(); ++i) sum += static_cast<uint8_t>(s[i]);
        s[1] = static_cast<char>(sum);
    }
    return s + data;
}

inline uint16_t CrcOf(const std::string& s) { return Crc16(0, s.data(), s.size()); }

}  // namespace zav::testing
