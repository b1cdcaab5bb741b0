// ZAVPACK /U end to end: packets in the inbound directory are extracted
// there and deleted; other files are left alone; damaged packets are kept
// under another name and the run goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "dos/drives.h"
#include "inbound.h"
#include "pack_fixture.h"
#include "zav/lzh_codec.h"

namespace {

using namespace packtest;

class UnpackTest : public GameDirTest {
protected:
    // A packet made by our writer from files named as given (relative
    // names keep their directories unless stripped).
    void MakePacket(const std::string& packet, const std::vector<std::pair<std::string, std::string>>& files,
                    bool strip) {
        testsupport::TempDir src;
        for (const auto& [name, data] : files) {
            std::string host = name;
            for (char& c : host) {
                if (c == '\\') c = '/';
            }
            WriteFile(src / host, data);
        }
        const std::string before = fs::current_path().string();
        ASSERT_EQ(chdir(src.path().c_str()), 0);
        dos::LoadDriveTable("C=/");
        {
            auto w = zav::CreateArchive("C:" + Host("INBOUND/" + packet).string());
            ASSERT_TRUE(w) << zav::InitStatus;
            if (strip) w->SetOption(zav::lzhStripPaths);
            zav::FileSpecList list;
            for (const auto& f : files) ASSERT_TRUE(list.AddMask(f.first));
            w->AddFiles(list);
            EXPECT_EQ(w->TakeError(), 0);
        }
        ASSERT_EQ(chdir(before.c_str()), 0);
        dos::LoadDriveTable("C=/");
    }

    std::vector<std::string> Inbound() const { return testsupport::ListDir(Host("INBOUND")); }
};

TEST_F(UnpackTest, PacketsAreExtractedIntoTheInboundDirectoryAndDeleted) {
    Install();
    MakePacket("PKTAAAAA.ZAV", {{"ZZZ00101.REP", Contents("one")}, {"ZZZ00102.RET", Contents("two")}}, true);
    // Members stored with their directories still land in the inbound
    // directory itself, under their names alone.
    MakePacket("PKTBBBBB.ZAV", {{"SUB\\ZZZ00201.SPY", "spy"}, {"DEEP\\ER\\ZZZ00202.ATK", "attack"}}, false);
    // Files that are not packets stay as they are; a member replaces an
    // older file of its name.
    for (const char* other : {"readme.txt", "PKTNOTE.TXT", "xpkt0001.zav", "pkt00001.zax"}) {
        WriteFile(Host(std::string("INBOUND/") + other), other);
    }
    WriteFile(Host("INBOUND/zzz00101.rep"), "an older file");

    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner + Notice("Searching for inbound packets.") + "\n" +
                         Notice("Searching G:\\INBOUND\\PKTAAAAA.ZAV") +
                         "   Extracting: ZZZ00101.REP  \n"
                         "   Extracting: ZZZ00102.RET  \n"
                         "\n" +
                         Notice("Searching G:\\INBOUND\\PKTBBBBB.ZAV") +
                         "   Extracting: ZZZ00202.ATK  \n"
                         "   Extracting: ZZZ00201.SPY  \n");
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"PKTNOTE.TXT", "pkt00001.zax", "readme.txt", "xpkt0001.zav",
                                                   "zzz00101.rep", "zzz00102.ret", "zzz00201.spy", "zzz00202.atk"}));
    EXPECT_EQ(ReadFile(Host("INBOUND/zzz00101.rep")), Contents("one"));
    EXPECT_EQ(ReadFile(Host("INBOUND/zzz00202.atk")), "attack");
    for (const char* other : {"readme.txt", "PKTNOTE.TXT", "xpkt0001.zav", "pkt00001.zax"}) {
        EXPECT_EQ(ReadFile(Host(std::string("INBOUND/") + other)), other);
    }
}

// A packet that cannot be opened or extracted is kept as PKTxxxxx.BAD (or
// .B01 and on when that name is taken), reported in one line, and the
// packets after it are still unpacked. Members extracted before the fault
// stay; a member that fails its CRC is not left for the game.
TEST_F(UnpackTest, DamagedPacketsAreSetAsideAndTheRunGoesOn) {
    Install();
    WriteFile(Host("INBOUND/PKT00001.ZAV"), "This is not an archive at all, only text.");
    WriteFile(Host("INBOUND/PKT00001.BAD"), "set aside by an earlier run");
    std::string damaged = StoredPacket({{"ZZZ00201.REP", "some data"}});
    damaged[1] = static_cast<char>(damaged[1] + 1);  // header checksum
    WriteFile(Host("INBOUND/PKT00002.ZAV"), damaged);
    WriteFile(Host("INBOUND/PKT00003.ZAV"), StoredPacket({{"ZZZ00301.REP", "good"}}));
    WriteFile(Host("INBOUND/PKT00004.ZAV"),
              StoredPacket({{"ZZZ00401.REP", "fine"}, {"ZZZ00402.REP", "unknown method", '5'}}));
    std::string cut = StoredPacket({{"ZZZ00501.REP", std::string(5000, 'c')}});
    cut.resize(cut.size() - 3000);
    WriteFile(Host("INBOUND/PKT00005.ZAV"), cut);
    WriteFile(Host("INBOUND/PKT00006.ZAV"), "");
    std::string badCrc = StoredPacket({{"ZZZ00701.REP", "first"}, {"ZZZ00702.REP", "second"}});
    badCrc[badCrc.size() - 2] = 'X';  // the last member's data
    WriteFile(Host("INBOUND/PKT00007.ZAV"), badCrc);

    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              kBanner + Notice("Searching for inbound packets.") +
                  Notice("ERROR: Packet PKT00001.ZAV could not be unpacked (error 9965), kept as "
                         "G:\\INBOUND\\PKT00001.B01") +
                  "\n" + Notice("Searching G:\\INBOUND\\PKT00002.ZAV") +
                  Notice("ERROR: Packet PKT00002.ZAV could not be unpacked (error 9964), kept as "
                         "G:\\INBOUND\\PKT00002.BAD") +
                  "\n" + Notice("Searching G:\\INBOUND\\PKT00003.ZAV") + "   Extracting: ZZZ00301.REP  \n" + "\n" +
                  Notice("Searching G:\\INBOUND\\PKT00004.ZAV") + "   Extracting: ZZZ00401.REP  \n" +
                  Notice("ERROR: Packet PKT00004.ZAV could not be unpacked (error 19960), kept as "
                         "G:\\INBOUND\\PKT00004.BAD") +
                  "\n" + Notice("Searching G:\\INBOUND\\PKT00005.ZAV") + "   Extracting: ZZZ00501.REP  \n" +
                  Notice("ERROR: Packet PKT00005.ZAV could not be unpacked (error 100), kept as "
                         "G:\\INBOUND\\PKT00005.BAD") +
                  Notice("ERROR: Packet PKT00006.ZAV could not be unpacked (error 9965), kept as "
                         "G:\\INBOUND\\PKT00006.BAD") +
                  "\n" + Notice("Searching G:\\INBOUND\\PKT00007.ZAV") + "   Extracting: ZZZ00701.REP  \n" +
                  "   Extracting: ZZZ00702.REP  \n" +
                  Notice("ERROR: Packet PKT00007.ZAV could not be unpacked (error 19962), kept as "
                         "G:\\INBOUND\\PKT00007.BAD"));
    // (New names are made in lower case on the host.)
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"PKT00001.BAD", "pkt00001.b01", "pkt00002.bad", "pkt00004.bad",
                                                   "pkt00005.bad", "pkt00006.bad", "pkt00007.bad", "zzz00301.rep",
                                                   "zzz00401.rep", "zzz00701.rep"}));
    EXPECT_EQ(ReadFile(Host("INBOUND/PKT00001.BAD")), "set aside by an earlier run");
    EXPECT_EQ(ReadFile(Host("INBOUND/pkt00002.bad")), damaged);

    // Nothing is left to unpack, and the bad packets stay where they are.
    const RunResult again = Zavpack("/U");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, kBanner + Notice("Searching for inbound packets.") + Notice("No inbound packets to process."));
    EXPECT_EQ(Inbound().size(), 10u);
}

// A member that replaces an older file keeps that file's host spelling
// (B1.REP stays B1.REP); new files are made in lower case.
TEST_F(UnpackTest, AReplacedFileKeepsItsSpelling) {
    Install();
    WriteFile(Host("INBOUND/B1.REP"), "older");
    WriteFile(Host("INBOUND/Mixed.Ret"), "older");
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"),
              StoredPacket({{"B1.REP", "newer"}, {"MIXED.RET", "newer"}, {"NEW.ATK", "new"}}));
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"B1.REP", "Mixed.Ret", "new.atk"}));
    EXPECT_EQ(ReadFile(Host("INBOUND/B1.REP")), "newer");
    EXPECT_EQ(ReadFile(Host("INBOUND/Mixed.Ret")), "newer");
}

// A packet that came read-only, in either spelling, still goes once its
// files are out: DOS would refuse to delete it, so its attribute is
// cleared first.
TEST_F(UnpackTest, AReadOnlyPacketIsDeletedOnceUnpacked) {
    Install();
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"ZZZ00101.REP", "one"}}));
    WriteFile(Host("INBOUND/pktbbbbb.zav"), StoredPacket({{"ZZZ00201.REP", "two"}}));
    for (const char* packet : {"INBOUND/PKTAAAAA.ZAV", "INBOUND/pktbbbbb.zav"}) {
        fs::permissions(Host(packet), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"zzz00101.rep", "zzz00201.rep"})) << r.out;
}

TEST_F(UnpackTest, NoPacketsEndsWithCodeOne) {
    Install();
    WriteFile(Host("INBOUND/zzz00101.rep"), "a file the mailer received");
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner + Notice("Searching for inbound packets.") + Notice("No inbound packets to process."));
    EXPECT_EQ(Inbound(), std::vector<std::string>{"zzz00101.rep"});
}

// Unpacking changes to the inbound directory, which may be on another
// drive, and leaves the current drive and directories as it found them.
TEST_F(UnpackTest, TheCurrentDirectoryIsKept) {
    Install();
    MakePacket("PKTAAAAA.ZAV", {{"ZZZ00101.REP", "x"}}, true);
    const std::string before = fs::current_path().string();
    ASSERT_EQ(chdir(Host("GAME").c_str()), 0);
    dos::LoadDriveTable("C=/;G=" + tmp_.path().string());
    const auto cBefore = dos::CurrentDirectory(3);
    ASSERT_EQ(dos::CurrentDrive(), 7);
    ASSERT_EQ(dos::CurrentDirectory(0), std::optional<std::string>("G:\\GAME"));

    zav::pack::UnpackInbound("G:\\INBOUND\\");
    EXPECT_EQ(dos::CurrentDrive(), 7);
    EXPECT_EQ(dos::CurrentDirectory(0), std::optional<std::string>("G:\\GAME"));
    EXPECT_EQ(dos::CurrentDirectory(3), cBefore);
    EXPECT_EQ(fs::current_path(), Host("GAME"));
    EXPECT_EQ(Inbound(), std::vector<std::string>{"zzz00101.rep"});

    // From drive C:, the inbound directory on G: is entered and left again.
    MakePacket("PKTBBBBB.ZAV", {{"ZZZ00102.REP", "y"}}, true);
    ASSERT_EQ(chdir(Host("GAME").c_str()), 0);
    dos::LoadDriveTable("C=/;G=" + tmp_.path().string());
    ASSERT_EQ(dos::SetCurrentDrive(3), 0);
    const auto cwd = dos::CurrentDirectory(0);
    zav::pack::UnpackInbound("G:\\INBOUND\\");
    EXPECT_EQ(dos::CurrentDrive(), 3);
    EXPECT_EQ(dos::CurrentDirectory(0), cwd);
    EXPECT_EQ(dos::CurrentDirectory(7), std::optional<std::string>("G:\\GAME"));
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"zzz00101.rep", "zzz00102.rep"}));

    ASSERT_EQ(chdir(before.c_str()), 0);
    dos::LoadDriveTable("C=/");
}

// Two host directories whose names differ in case alone: the run comes back
// to the one it started in, not to its twin that the DOS path names first.
TEST_F(UnpackTest, TheCurrentDirectoryIsKeptBesideATwinOfAnotherCase) {
    Install();
    MakePacket("PKTAAAAA.ZAV", {{"ZZZ00101.REP", "x"}}, true);
    const std::string before = fs::current_path().string();
    fs::create_directories(tmp_.path() / "twin");
    fs::create_directories(tmp_.path() / "TWIN");
    ASSERT_EQ(chdir((tmp_.path() / "twin").c_str()), 0);
    dos::LoadDriveTable("C=/;G=" + tmp_.path().string());
    ASSERT_EQ(dos::CurrentDirectory(0), std::optional<std::string>("G:\\TWIN"));

    zav::pack::UnpackInbound("G:\\INBOUND\\");
    EXPECT_EQ(fs::current_path(), tmp_.path() / "twin");
    EXPECT_EQ(dos::ResolveExisting(".").host, (tmp_.path() / "twin").string());
    EXPECT_EQ(Inbound(), std::vector<std::string>{"zzz00101.rep"});

    ASSERT_EQ(chdir(before.c_str()), 0);
    dos::LoadDriveTable("C=/");
}

// A packet is deleted only once its files are on the disk, which may be
// after the next packet was unpacked. A member of that next packet named
// as the packet still to be deleted (a packet carried inside another) is a
// file of its own: the older packet goes first, and the new one stays for
// the next run.
TEST_F(UnpackTest, AMemberNamedAsThePacketBeforeItIsNotTakenForIt) {
    Install();
    const std::string third = StoredPacket({{"ZZZ00301.REP", "third"}});
    const std::string second = StoredPacket({{"PKTAAAAA.ZAV", third}, {"ZZZ00201.REP", "second"}});
    // The second packet comes out of the first, so it is found after it.
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"PKTBBBBB.ZAV", second}, {"ZZZ00101.REP", "first"}}));
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Inbound(), (std::vector<std::string>{"pktaaaaa.zav", "zzz00101.rep", "zzz00201.rep"})) << r.out;
    EXPECT_EQ(ReadFile(Host("INBOUND/pktaaaaa.zav")), third);

    const RunResult again = Zavpack("/U");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(ReadFile(Host("INBOUND/zzz00301.rep")), "third");
}

}  // namespace
