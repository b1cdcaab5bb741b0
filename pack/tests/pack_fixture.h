// A game directory for packer tests, on a drive of its own: G: is the test's
// temporary directory, holding GAME (ZAV.CFG, NODES.CTL, CONFIG.ZAV),
// NETMAIL, INBOUND, ROUTE (the packets) and OUT (the game's transfer files).
// Messages are written byte by byte as the game writes them; packets are
// read with the archive reader.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "zav/address.h"
#include "testsupport/netmail.h"
#include "testsupport/testsupport.h"
#include "zav/lzh.h"
#include "zav/lzh_codec.h"
#include "zav/netmail.h"

namespace packtest {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

inline const std::string kBanner = "ZAV Pack - Version 1.00\n\n";
inline std::string Notice(const std::string& text) { return "\xFE " + text + "\n"; }

using zav::Address;

constexpr uint16_t kGameAttr = 0x0191;  // private, file attached, kill sent, local
constexpr const char* kClock = "2024-03-05 10:20:30";

inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A message file as read back.
struct Message {
    zav::MsgHeader Header;
    std::string Kludges;  // everything after the header
    std::string From() const { return zav::FieldText(Header.FromUser); }
    std::string To() const { return zav::FieldText(Header.ToUser); }
    std::string Subject() const { return zav::FieldText(Header.Subject); }
};

inline Message ReadMessage(const fs::path& p) {
    const std::string bytes = ReadFile(p);
    Message m;
    zav::MsgHeaderBytes raw{};
    EXPECT_GE(bytes.size(), raw.size()) << p;
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    m.Header = zav::ParseMsgHeader(raw);
    if (bytes.size() > raw.size()) m.Kludges = bytes.substr(raw.size());
    return m;
}

inline std::string DosDirOf(const fs::path& p) {
    std::string s = "C:" + p.string();
    for (char& c : s) {
        if (c == '/') c = '\\';
    }
    if (s.back() != '\\') s += '\\';
    return s;
}

// The members of an archive, name to contents, as our reader extracts them.
inline std::map<std::string, std::string> ArchiveMembers(const fs::path& archive) {
    std::map<std::string, std::string> members;
    testsupport::TempDir out;
    const std::string before = fs::current_path().string();
    EXPECT_EQ(chdir(out.path().c_str()), 0);
    dos::LoadDriveTable("C=/");  // the current directory of C: is now the host's
    {
        auto reader = zav::OpenArchive("C:" + archive.string());
        EXPECT_TRUE(reader) << "cannot open " << archive << " status " << zav::InitStatus;
        if (reader) {
            reader->Extract("*.*");
            EXPECT_EQ(reader->TakeError(), 0) << archive;
        }
    }
    EXPECT_EQ(chdir(before.c_str()), 0);
    dos::LoadDriveTable("C=/");
    for (const auto& name : testsupport::ListDir(out.path())) members[name] = ReadFile(out / name);
    return members;
}

// The packet paths named in "Updating" lines of the packer's output, in order.
inline std::vector<std::string> UpdatedPackets(const std::string& out) {
    std::vector<std::string> names;
    static const std::regex re("\xFE Updating ([^\n]*)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

class GameDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"GAME", "NETMAIL", "INBOUND", "ROUTE", "OUT"}) fs::create_directories(tmp_ / d);
        config_ = {"",        "1:2/1",     "G:\\GAME\\", "G:\\NETMAIL\\", "G:\\INBOUND\\", "ZZZ", "No",
                   "5",       "10",        "10",         "3",             "Yes",           "0",   "No",
                   "Yes",     "1",         "10000",      "G:\\ROUTE\\",   "Yes",           "Yes", "Other",
                   "Yes",     "200",       "5000000"};
    }

    fs::path Host(const std::string& rel) const { return tmp_ / rel; }
    fs::path Netmail(const std::string& name) const { return tmp_ / "NETMAIL" / name; }

    void Install() const {
        WriteFile(Host("GAME/ZAV.CFG"), CrLfLines(config_));
        WriteFile(Host("GAME/NODES.CTL"), CrLfLines(nodes_));
        WriteFile(Host("GAME/CONFIG.ZAV"), std::string(1024, '\0'));
    }

    // A NODES.CTL entry: address, name, code, directory, flag.
    void Node(const std::string& address, const std::string& flag) {
        for (const std::string& l : {address, "BBS " + address, std::string("XYZ"), std::string("G:\\OUT\\"), flag})
            nodes_.push_back(l);
    }

    // A message as the game (or another program) writes it.
    void WriteMessage(int number, const std::string& from, const std::string& subject, Address dest,
                      uint16_t attr, Address orig = {1, 2, 1}) const {
        testsupport::StoredMessage m;
        m.from = from;
        m.subject = subject;
        m.destZone = dest.Zone;
        m.destNet = dest.Net;
        m.destNode = dest.Node;
        m.origZone = orig.Zone;
        m.origNet = orig.Net;
        m.origNode = orig.Node;
        m.attribute = attr;
        m.body = "\x01MSGID: 1:2/1 12345678\r\n";
        WriteFile(Netmail(std::to_string(number) + ".msg"), m.Bytes());
    }

    // A transfer file in OUT and the game's message attaching it.
    void GameFile(int number, const std::string& name, Address dest, const std::string& mark = "") const {
        WriteFile(Host("OUT/" + name), Contents(name));
        WriteMessage(number, "ZAV Inter-BBS", mark + "G:\\OUT\\" + name, dest, kGameAttr);
    }

    static std::string Contents(const std::string& name) {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "Turn data of " + name + ", line " + std::to_string(i) + "\r\n";
        return s;
    }

    std::map<std::string, std::string> Env() const {
        return {{"ZAV_DRIVES", "C=/;G=" + tmp_.path().string()}, {"ZAV_CLOCK", kClock}};
    }

    RunResult Zavpack(const std::string& mode, std::map<std::string, std::string> extra = {}) const {
        testsupport::RunOptions o;
        o.cwd = Host("GAME");
        o.env = Env();
        for (auto& [k, v] : extra) o.env[k] = v;
        o.unsetEnv = {"ZAV_ATTACH_PATHS", "ZAVPACK_CRASH_AFTER"};
        return testsupport::Run(testsupport::ProgramPath("zavpack"), {mode}, o);
    }

    static std::vector<std::string> UpdatedPackets(const std::string& out) { return packtest::UpdatedPackets(out); }

    // Host path of a file in ROUTE given its DOS path G:\ROUTE\NAME.
    fs::path PacketFile(const std::string& dosPath) const {
        std::string name = dosPath.substr(dosPath.rfind('\\') + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return Host("ROUTE/" + name);
    }

    testsupport::TempDir tmp_;
    std::vector<std::string> config_;
    std::vector<std::string> nodes_;
};

// A member of a hand-made packet: stored (-lh0-) unless another method
// digit is named (one this reader does not know, for one), its CRC made
// wrong when asked.
struct StoredMember {
    std::string name;
    std::string data;
    char method = '0';
    bool badCrc = false;
};

// A packet of such members, byte by byte, with or without the end mark.
inline std::string StoredPacket(const std::vector<StoredMember>& members, bool endMark = true) {
    std::string out;
    for (const StoredMember& m : members) {
        zav::LzhHeader h;
        h.SetMethod(m.method);
        h.PackedSize = static_cast<uint32_t>(m.data.size());
        h.OrigSize = h.PackedSize;
        h.Time = 0x5000;
        h.Date = 0x5865;
        h.Attr = 0x20;
        h.Name = m.name;
        h.Crc = zav::Crc16(0, m.data.data(), m.data.size());
        if (m.badCrc) h.Crc ^= 0x1234;
        uint8_t raw[zav::kLzhMaxHeaderBytes];
        const size_t n = zav::SerializeLzhHeader(h, raw);
        out.append(reinterpret_cast<const char*>(raw), n);
        out += m.data;
    }
    if (endMark) out.push_back('\0');
    return out;
}

}  // namespace packtest
