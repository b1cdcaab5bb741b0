// ZAVPACK /P end to end, as the mail system's batch file runs it: a game
// directory with the game's messages and transfer files, standard output
// compared byte for byte, the packets read back, the new messages checked
// field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <set>

#include "pack_fixture.h"

namespace {

using namespace packtest;

class PackTest : public GameDirTest {
protected:
    // Replaces each packet path in the output by its place holder, so
    // that the whole output can be compared.
    static std::string Generalised(std::string out, const std::vector<std::string>& packets) {
        for (size_t i = 0; i < packets.size(); ++i) {
            const std::string holder = "<PACKET" + std::to_string(i + 1) + ">";
            for (size_t at; (at = out.find(packets[i])) != std::string::npos;) out.replace(at, packets[i].size(), holder);
        }
        return out;
    }

    std::vector<std::string> NetmailNames() const { return testsupport::ListDir(Host("NETMAIL")); }

    // The new message that attaches a packet, checked the way every packet
    // message must look.
    void ExpectPacketMessage(const std::string& file, const std::string& subject, Address dest, uint16_t attr,
                             const std::string& flags, bool intl = true) const {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(Netmail(file)));
        const Message m = ReadMessage(Netmail(file));
        EXPECT_EQ(m.From(), "ZAV Pack v1.00");
        EXPECT_EQ(m.To(), "A Remote Solar System");
        EXPECT_EQ(m.Subject(), subject);
        EXPECT_EQ(zav::FieldText(m.Header.DateTime), "05 Mar 24  10:20:30");
        EXPECT_EQ(m.Header.DestZone, dest.Zone);
        EXPECT_EQ(m.Header.DestNet, dest.Net);
        EXPECT_EQ(m.Header.DestNode, dest.Node);
        EXPECT_EQ(m.Header.OrigZone, 1);
        EXPECT_EQ(m.Header.OrigNet, 2);
        EXPECT_EQ(m.Header.OrigNode, 1);
        EXPECT_EQ(m.Header.DestPoint, 0);
        EXPECT_EQ(m.Header.OrigPoint, 0);
        EXPECT_EQ(m.Header.Attribute, attr);
        const std::string address = zav::AddressText(dest);
        std::smatch serial;
        const std::regex msgid("\x01MSGID: 1:2/1 ([0-9a-f]{8})\r\n");
        ASSERT_TRUE(std::regex_search(m.Kludges, serial, msgid)) << m.Kludges;
        const std::string expected = (intl ? "\x01INTL " + address + " 1:2/1\r\n" : std::string()) +
                                     "\x01MSGID: 1:2/1 " + serial[1].str() + "\r\n" +
                                     "\x01PID: ZAV Pack v1.00\r\n" + "\x01" + "FLAGS " + flags + "\r\n";
        EXPECT_EQ(m.Kludges, expected);
    }
};

// Three files for 1:2/3 and two for 1:2/4, both in the node list, beside
// messages that are not the game's outbound attaches.
TEST_F(PackTest, TwoDestinationsGetOnePacketEach) {
    Node("1:2/3", "C");
    Node("1:2/4", "h");
    Install();
    WriteMessage(1, "Sysop", "A note to myself", {1, 2, 1}, 0x0101);
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00103.SPY", {1, 2, 3});
    GameFile(5, "ZZZ00201.REP", {1, 2, 4});
    GameFile(6, "ZZZ00202.ATK", {1, 2, 4});
    // Not the game's: no local bit; another sender; already sent.
    WriteFile(Host("OUT/REMOTE.REP"), "r");
    WriteMessage(7, "ZAV Inter-BBS", "G:\\OUT\\REMOTE.REP", {1, 2, 3}, 0x0010 | 0x0080);
    WriteFile(Host("OUT/SYSOP.TXT"), "s");
    WriteMessage(8, "Sysop", "G:\\OUT\\SYSOP.TXT", {1, 2, 3}, kGameAttr);
    WriteFile(Host("OUT/SENT.REP"), "x");
    WriteMessage(9, "ZAV Inter-BBS", "G:\\OUT\\SENT.REP", {1, 2, 4}, kGameAttr | 0x0008);

    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 2u) << r.out;
    EXPECT_EQ(Generalised(r.out, packets),
              kBanner + Notice("Scanning netmail folder for outbound ZAV files") +
                  "\n" + Notice("Updating <PACKET1>") +
                  "     Compressing : G:\\OUT\\ZZZ00101.REP\n"
                  "     Compressing : G:\\OUT\\ZZZ00102.RET\n"
                  "     Compressing : G:\\OUT\\ZZZ00103.SPY\n" +
                  Notice("Sending to 1:2/3 (CRASH)") +
                  "\n" + Notice("Updating <PACKET2>") +
                  "     Compressing : G:\\OUT\\ZZZ00201.REP\n"
                  "     Compressing : G:\\OUT\\ZZZ00202.ATK\n" +
                  Notice("Sending to 1:2/4 (HOLD)") + Notice("Done."));
    // The names follow the MSGID serial of 10:20:30 on day 65 (41, 1926c):
    // its last five characters, the first packet's second and the second
    // packet's third replaced by a capital letter.
    EXPECT_TRUE(std::regex_match(packets[0], std::regex(R"(G:\\ROUTE\\PKT9[A-Z]6C[A-F]\.ZAV)"))) << packets[0];
    EXPECT_TRUE(std::regex_match(packets[1], std::regex(R"(G:\\ROUTE\\PKT92[A-Z]C[A-F]\.ZAV)"))) << packets[1];

    // The packets hold the files under their names alone.
    const auto first = ArchiveMembers(PacketFile(packets[0]));
    EXPECT_EQ(first, (std::map<std::string, std::string>{{"zzz00101.rep", Contents("ZZZ00101.REP")},
                                                         {"zzz00102.ret", Contents("ZZZ00102.RET")},
                                                         {"zzz00103.spy", Contents("ZZZ00103.SPY")}}));
    // Another program's reader agrees.
    if (fs::exists("/usr/bin/lha")) {
        for (const auto& p : packets) {
            const RunResult t = testsupport::Run("/usr/bin/lha", {"t", PacketFile(p).string()});
            EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        }
    }
    const auto second = ArchiveMembers(PacketFile(packets[1]));
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(second.at("zzz00201.rep"), Contents("ZZZ00201.REP"));
    EXPECT_EQ(second.at("zzz00202.atk"), Contents("ZZZ00202.ATK"));

    // The packed files and their messages are gone; the others stay, and
    // one message per packet is new.
    EXPECT_EQ(testsupport::ListDir(Host("OUT")), (std::vector<std::string>{"REMOTE.REP", "SENT.REP", "SYSOP.TXT"}));
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"1.msg", "10.msg", "11.msg", "7.msg", "8.msg", "9.msg"}));
    ExpectPacketMessage("10.msg", packets[0], {1, 2, 3}, 0x0193, "DIR KFS");
    ExpectPacketMessage("11.msg", packets[1], {1, 2, 4}, 0x0391, "DIR KFS");
}

// The game's messages as the host spells them, in any case: each is read
// and, its file packed, deleted.
TEST_F(PackTest, MessagesOfAnySpellingArePackedAndGo) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00103.SPY", {1, 2, 3});
    fs::rename(Netmail("2.msg"), Netmail("2.MSG"));
    fs::rename(Netmail("3.msg"), Netmail("3.Msg"));
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 1u) << r.out;
    EXPECT_EQ(ArchiveMembers(PacketFile(packets[0])).size(), 3u);
    EXPECT_EQ(testsupport::ListDir(Host("OUT")), std::vector<std::string>{});
    EXPECT_EQ(NetmailNames(), std::vector<std::string>{"5.msg"});
}

// An earlier packet for 1:2/3 is still attached: a new file for 1:2/3 goes
// into it, and no second message is written. A new destination in the
// same run gets a packet of its own, and the earlier packet, with nothing
// more for it, stays as it is.
TEST_F(PackTest, AFileForAnAttachedPacketIsAddedToIt) {
    Node("1:2/3", "C");
    Node("1:2/4", "N");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    RunResult r = Zavpack("/P");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> first = UpdatedPackets(r.out);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(NetmailNames(), std::vector<std::string>{"4.msg"});

    GameFile(5, "ZZZ00103.ATK", {1, 2, 3});
    r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner + Notice("Scanning netmail folder for outbound ZAV files") + "\n" +
                         Notice("Updating " + first[0]) + "     Compressing : G:\\OUT\\ZZZ00103.ATK\n" +
                         Notice("File already attached.") + Notice("Done."));
    EXPECT_EQ(NetmailNames(), std::vector<std::string>{"4.msg"});
    EXPECT_TRUE(testsupport::ListDir(Host("OUT")).empty());
    const auto members = ArchiveMembers(PacketFile(first[0]));
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(members.at("zzz00103.atk"), Contents("ZZZ00103.ATK"));
    EXPECT_EQ(testsupport::ListDir(Host("ROUTE")).size(), 1u);

    GameFile(6, "ZZZ00201.REP", {1, 2, 4});
    r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> second = UpdatedPackets(r.out);
    ASSERT_EQ(second.size(), 1u) << r.out;
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(r.out, kBanner + Notice("Scanning netmail folder for outbound ZAV files") +
                         Notice("File already attached.") + "\n" + Notice("Updating " + second[0]) +
                         "     Compressing : G:\\OUT\\ZZZ00201.REP\n" + Notice("Sending to 1:2/4 (NORMAL)") +
                         Notice("Done."));
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"4.msg", "7.msg"}));
    ExpectPacketMessage("7.msg", second[0], {1, 2, 4}, 0x0181 | 0x0010, "DIR KFS");
}

// A packet whose host name is upper case (as an emulator's DOS program
// makes it) keeps that spelling when it is updated, and on a failed update:
// a mailer that finds packets by host paths still finds it.
TEST_F(PackTest, AnUpdatedPacketKeepsItsHostSpelling) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    ASSERT_EQ(Zavpack("/P").exitCode, 0);
    const auto packets = testsupport::ListDir(Host("ROUTE"));
    ASSERT_EQ(packets.size(), 1u);
    std::string upper = packets[0];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(Host("ROUTE/" + packets[0]), Host("ROUTE/" + upper));

    GameFile(10, "ZZZ00102.RET", {1, 2, 3});  // above the packet's message
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(testsupport::ListDir(Host("ROUTE")), std::vector<std::string>{upper});
    EXPECT_EQ(ArchiveMembers(Host("ROUTE/" + upper)).size(), 2u);

    // An update that fails puts the packet back under the same spelling.
    GameFile(11, "ZZZ00103.ATK", {1, 2, 3});
    fs::create_directories(Host("ROUTE/" + upper.substr(0, upper.size() - 4) + ".)2("));  // in the way
    const RunResult failed = Zavpack("/P");
    EXPECT_EQ(failed.exitCode, 3) << failed.out;
    fs::remove(Host("ROUTE/" + upper.substr(0, upper.size() - 4) + ".)2("));
    EXPECT_EQ(testsupport::ListDir(Host("ROUTE")), std::vector<std::string>{upper});
}

// An update of an upper-case packet that is cut short is put back under
// the packet's spelling by the next run.
TEST_F(PackTest, ARecoveredPacketKeepsItsHostSpelling) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    ASSERT_EQ(Zavpack("/P").exitCode, 0);
    const auto packets = testsupport::ListDir(Host("ROUTE"));
    ASSERT_EQ(packets.size(), 1u);
    std::string upper = packets[0];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(Host("ROUTE/" + packets[0]), Host("ROUTE/" + upper));
    GameFile(10, "ZZZ00102.RET", {1, 2, 3});
    const std::string oldTemp = upper.substr(0, upper.size() - 4) + ".)1(";

    // Stopped at each step in turn until a stop leaves the update undone.
    bool stoppedInside = false;
    for (int n = 1; n < 20 && !stoppedInside; ++n) {
        const RunResult r = Zavpack("/P", {{"ZAVPACK_CRASH_AFTER", std::to_string(n)}});
        ASSERT_EQ(r.exitCode, 86) << r.out;
        const auto names = testsupport::ListDir(Host("ROUTE"));
        stoppedInside = std::find(names.begin(), names.end(), oldTemp) != names.end() &&
                        std::find(names.begin(), names.end(), upper) == names.end();
        if (!stoppedInside) {
            ASSERT_EQ(Zavpack("/U").exitCode, 1);  // nothing inbound; the recovery runs first
            ASSERT_EQ(testsupport::ListDir(Host("ROUTE")), std::vector<std::string>{upper});
        }
    }
    ASSERT_TRUE(stoppedInside);
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Restored G:\\ROUTE\\" + upper), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::ListDir(Host("ROUTE")), std::vector<std::string>{upper});
    EXPECT_EQ(ArchiveMembers(Host("ROUTE/" + upper)).size(), 2u);
}

// With a ZAVPACK.CFG, only its destinations are packed and it alone gives
// the flags; the others' messages and files stay exactly as they were.
TEST_F(PackTest, DestinationsMissingFromThePackListStayAsTheyAre) {
    Node("1:2/3", "C");
    Node("1:2/4", "C");
    Install();
    WriteFile(Host("GAME/ZAVPACK.CFG"), CrLfLines({"; packed destinations", "1:2/3,I", "1:2/5"}));
    GameFile(2, "ZZZ00101.REP", {1, 2, 4});
    GameFile(3, "ZZZ00102.REP", {1, 2, 3});
    GameFile(4, "ZZZ00103.REP", {1, 2, 4});
    GameFile(5, "ZZZ00104.REP", {1, 2, 5});
    const std::string before4 = ReadFile(Netmail("4.msg"));

    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 2u) << r.out;
    EXPECT_EQ(Generalised(r.out, packets),
              kBanner + Notice("Scanning netmail folder for outbound ZAV files") + "\n" +
                  Notice("Updating <PACKET1>") + "     Compressing : G:\\OUT\\ZZZ00102.REP\n" +
                  Notice("Sending to 1:2/3 (IMMEDIATE)") + "\n" + Notice("Updating <PACKET2>") +
                  "     Compressing : G:\\OUT\\ZZZ00104.REP\n" +
                  Notice("Mail flag not listed for 1:2/5 defaulting to HOLD.") +
                  Notice("Sending to 1:2/5 (HOLD)") + Notice("Done."));
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"2.msg", "4.msg", "6.msg", "7.msg"}));
    EXPECT_EQ(ReadFile(Netmail("4.msg")), before4);
    EXPECT_EQ(testsupport::ListDir(Host("OUT")), (std::vector<std::string>{"ZZZ00101.REP", "ZZZ00103.REP"}));
    ExpectPacketMessage("6.msg", packets[0], {1, 2, 3}, 0x0193, "IMM DIR KFS");
    ExpectPacketMessage("7.msg", packets[1], {1, 2, 5}, 0x0391, "DIR KFS");
}

// One game subject with the kill mark "^" marks the subjects of every
// packet message of the run; FLAGS says KFS either way. Lines 19 and 20
// set to No leave out the INTL line within one zone and the direct flag.
TEST_F(PackTest, OneMarkedSubjectMarksEveryPacketOfTheRun) {
    Node("1:2/3", "N");
    Node("1:2/4", "N");
    config_[18] = "No";
    config_[19] = "no";
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.REP", {1, 2, 4}, "^");
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 2u) << r.out;
    EXPECT_NE(r.out.find("     Compressing : G:\\OUT\\ZZZ00102.REP\n"), std::string::npos);
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"4.msg", "5.msg"}));
    ExpectPacketMessage("4.msg", "^" + packets[0], {1, 2, 3}, 0x0191, "KFS", false);
    ExpectPacketMessage("5.msg", "^" + packets[1], {1, 2, 4}, 0x0191, "KFS", false);

    // The next run finds the marked packets as attached packets.
    GameFile(6, "ZZZ00103.REP", {1, 2, 3});
    const RunResult again = Zavpack("/P");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(UpdatedPackets(again.out), std::vector<std::string>{packets[0]}) << again.out;
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"4.msg", "5.msg"}));
}

// The ends that batch files test for.
// A pack list or route file that opens but cannot be read is a read error,
// not a list of nothing. (/proc/self/mem opens and fails every read at its
// start.)
TEST_F(PackTest, APackListOrRouteFileThatCannotBeReadEndsWithCodeThree) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    Node("1:2/3", "C");
    Install();
    const std::string scanning = kBanner + Notice("Scanning netmail folder for outbound ZAV files");
    for (const char* file : {"ZAVPACK.CFG", "ROUTE.CFG"}) {
        SCOPED_TRACE(file);
        GameFile(2, "ZZZ00101.REP", {1, 2, 3});
        fs::remove(Host("GAME/ZAVPACK.CFG"));
        fs::remove(Host("GAME/ROUTE.CFG"));
        fs::create_symlink("/proc/self/mem", Host(std::string("GAME/") + file));
        const RunResult r = Zavpack("/P");
        EXPECT_EQ(r.exitCode, 3) << r.out;
        const std::string error = std::string(file) == "ZAVPACK.CFG" ? "ERROR: Could not read ZAVPACK.CFG correctly."
                                                                    : "ERROR: Could not read ROUTE.CFG file.";
        EXPECT_NE(r.out.find(Notice(error)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("No ZAV files found"), std::string::npos) << r.out;
        // The game's file and message stay.
        EXPECT_TRUE(fs::exists(Host("OUT/ZZZ00101.REP")));
        EXPECT_TRUE(fs::exists(Netmail("2.msg")));
        fs::remove(Host(std::string("GAME/") + file));
    }
}

TEST_F(PackTest, NothingToPack) {
    Node("1:2/3", "C");
    Install();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int code;
        std::string out;
    };
    const std::string scanning = kBanner + Notice("Scanning netmail folder for outbound ZAV files");
    const std::vector<Case> cases = {
        {"empty folder", [] {}, 2, scanning + Notice("No Outbound ZAV messages in netmail folder.")},
        {"only other messages",
         [this] { WriteMessage(1, "Sysop", "G:\\OUT\\A.TXT", {1, 2, 3}, kGameAttr); },
         2, scanning + Notice("No Outbound ZAV messages in netmail folder.")},
        {"an empty pack list",
         [this] {
             GameFile(2, "ZZZ00101.REP", {1, 2, 3});
             WriteFile(Host("GAME/ZAVPACK.CFG"), "");
         },
         0, scanning + Notice("No ZAV files found to process.") + Notice("Done.")},
        {"a message shorter than its header",
         [this] {
             GameFile(2, "ZZZ00101.REP", {1, 2, 3});
             WriteFile(Netmail("3.msg"), std::string(100, 'x'));
         },
         2, scanning + Notice("ERROR: Could not read 3.MSG")},
        {"a directory named like a message",
         [this] { fs::create_directories(Netmail("3.msg")); },
         2, scanning + Notice("No Outbound ZAV messages in netmail folder.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Host("NETMAIL"));
        fs::create_directories(Host("NETMAIL"));
        fs::remove(Host("GAME/ZAVPACK.CFG"));
        c.prepare();
        const auto before = NetmailNames();
        const RunResult r = Zavpack("/P");
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(NetmailNames(), before);
        EXPECT_TRUE(testsupport::ListDir(Host("ROUTE")).empty());
    }
}

// Writing the packet fails (the file-size limit is reached): the packet is
// not left behind, neither are the codec's temporaries, and nothing that
// was to go into it is deleted.
TEST_F(PackTest, AFailedPackLeavesEverythingAsItWas) {
    Node("1:2/3", "C");
    Install();
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    WriteFile(Host("OUT/ZZZ00101.REP"), noise);
    WriteMessage(2, "ZAV Inter-BBS", "G:\\OUT\\ZZZ00101.REP", {1, 2, 3}, kGameAttr);
    testsupport::RunOptions o;
    o.cwd = Host("GAME");
    o.env = Env();
    const RunResult r = testsupport::Run(
        "/bin/sh", {"-c", "ulimit -f 8; exec \"$0\" /P", testsupport::ProgramPath("zavpack")}, o);
    EXPECT_EQ(r.exitCode, 3);
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 1u) << r.out;
    EXPECT_EQ(r.out, kBanner + Notice("Scanning netmail folder for outbound ZAV files") + "\n" +
                         Notice("Updating " + packets[0]) + "     Compressing : G:\\OUT\\ZZZ00101.REP\n" +
                         Notice("ERROR: Pack failed due to error: 101"));
    EXPECT_TRUE(testsupport::ListDir(Host("ROUTE")).empty());
    EXPECT_EQ(NetmailNames(), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(ReadFile(Host("OUT/ZZZ00101.REP")), noise);
}

// Many packets made within one second still get names of their own, and
// names already used in the packet directory are never taken again.
TEST_F(PackTest, PacketNamesAreUniqueInTheirDirectory) {
    const int kDestinations = 8;
    for (int n = 3; n < 3 + kDestinations; ++n) Node("1:2/" + std::to_string(n), "N");
    Install();
    // The names the serial of this moment gives from the fifth packet on.
    for (const char* last : {"A", "B", "C", "D", "E", "F"}) {
        WriteFile(Host(std::string("ROUTE/PKT926C") + last + ".ZAV"), "not ours");
    }
    for (int n = 3; n < 3 + kDestinations; ++n) {
        GameFile(n, "ZZZ" + std::to_string(10000 + n) + ".REP", {1, 2, static_cast<uint16_t>(n)});
    }
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), static_cast<size_t>(kDestinations));
    std::set<std::string> distinct(packets.begin(), packets.end());
    EXPECT_EQ(distinct.size(), packets.size());
    for (const auto& p : packets) {
        EXPECT_TRUE(std::regex_match(p, std::regex(R"(G:\\ROUTE\\PKT[A-Z0-9]{5}\.ZAV)"))) << p;
    }
    for (const char* last : {"A", "B", "C", "D", "E", "F"}) {
        EXPECT_EQ(ReadFile(Host(std::string("ROUTE/PKT926C") + last + ".ZAV")), "not ours");
    }
    EXPECT_EQ(testsupport::ListDir(Host("ROUTE")).size(), 6u + kDestinations);
}

// With host attach paths a packet's message names it as the host sees it,
// which a mailer on the host can open, and the next run still finds it.
TEST_F(PackTest, HostAttachPathsNameThePacketAsTheHostSeesIt) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    RunResult r = Zavpack("/P", {{"ZAV_ATTACH_PATHS", "host"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 1u);
    const fs::path file = PacketFile(packets[0]);
    ASSERT_TRUE(fs::exists(file));
    ExpectPacketMessage("3.msg", file.string(), {1, 2, 3}, 0x0193, "DIR KFS");

    GameFile(4, "ZZZ00102.REP", {1, 2, 3});
    r = Zavpack("/P", {{"ZAV_ATTACH_PATHS", "HOST"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner + Notice("Scanning netmail folder for outbound ZAV files") + "\n" +
                         Notice("Updating " + packets[0]) + "     Compressing : G:\\OUT\\ZZZ00102.REP\n" +
                         Notice("File already attached.") + Notice("Done."));
    EXPECT_EQ(ArchiveMembers(file).size(), 2u);
    EXPECT_EQ(NetmailNames(), std::vector<std::string>{"3.msg"});
}

// A packet path that the subject field cannot hold would attach a file
// that does not exist: the run stops before anything is packed.
TEST_F(PackTest, APacketPathTooLongForTheSubjectStopsTheRun) {
    Node("1:2/3", "C");
    const std::string deep = "ROUTE/" + std::string(30, 'D') + "/" + std::string(30, 'E');
    fs::create_directories(Host(deep));
    config_[17] = "G:\\ROUTE\\" + std::string(30, 'D') + "\\" + std::string(30, 'E') + "\\";
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("\xFE ERROR: Packet path too long for a netmail subject: G:\\ROUTE\\DDD"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(testsupport::ListDir(Host(deep)).empty());
    EXPECT_EQ(NetmailNames(), std::vector<std::string>{"2.msg"});
    EXPECT_TRUE(fs::exists(Host("OUT/ZZZ00101.REP")));
}

// A run cut short inside an update leaves the packet as PKTxxxxx.)1( and a
// part of the new one as PKTxxxxx.)2(: the next run, packing or unpacking,
// first puts the packet back as it was; a leftover of a finished update
// is removed.
TEST_F(PackTest, AnInterruptedUpdateIsPutRightFirst) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    RunResult r = Zavpack("/P");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string packet = UpdatedPackets(r.out).at(0);
    const fs::path file = PacketFile(packet);
    const std::string original = ReadFile(file);
    const fs::path oldTemp = fs::path(file).replace_extension(".)1(");
    const fs::path newTemp = fs::path(file).replace_extension(".)2(");

    for (const char* mode : {"/U", "/P"}) {
        SCOPED_TRACE(mode);
        fs::rename(file, oldTemp);
        WriteFile(newTemp, original.substr(0, 10));
        GameFile(4, "ZZZ00102.REP", {1, 2, 3});
        r = Zavpack(mode);
        const std::string restored = Notice("Restored " + packet + " after an interrupted update.");
        EXPECT_EQ(r.out.substr(0, kBanner.size() + restored.size()), kBanner + restored) << r.out;
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(oldTemp));
        EXPECT_FALSE(fs::exists(newTemp));
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ArchiveMembers(file).size(), 2u);

    // A finished update whose old archive was not deleted yet.
    WriteFile(oldTemp, original);
    r = Zavpack("/U");
    EXPECT_EQ(r.out, kBanner + Notice("Searching for inbound packets.") + Notice("No inbound packets to process."));
    EXPECT_FALSE(fs::exists(oldTemp));
    EXPECT_EQ(ArchiveMembers(file).size(), 2u);
}

// A mailer that keeps what it sent (CrashMail without ALLOWKILLSENT) marks
// the packet's message as sent. That packet is never sent again, so new
// files must not go into it: they get a packet of their own.
TEST_F(PackTest, APacketWhoseMessageWasSentIsNotAddedTo) {
    Node("1:2/3", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    RunResult r = Zavpack("/P");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string sent = UpdatedPackets(r.out).at(0);
    const std::string sentBytes = ReadFile(PacketFile(sent));
    std::string msg = ReadFile(Netmail("3.msg"));
    msg[zav::msgoff::Attribute] = static_cast<char>(msg[zav::msgoff::Attribute] | 0x08);
    WriteFile(Netmail("3.msg"), msg);

    GameFile(4, "ZZZ00102.REP", {1, 2, 3});
    r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 1u) << r.out;
    EXPECT_NE(packets[0], sent);
    EXPECT_NE(r.out.find(Notice("Sending to 1:2/3 (CRASH)")), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(PacketFile(sent)), sentBytes);
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"3.msg", "5.msg"}));
}

// A subject with wildcards would sweep other files, other destinations'
// among them, into the packet: such a message is left alone. So is one that
// names a directory, which no packet can hold.
TEST_F(PackTest, ASubjectWithWildcardsOrNamingADirectoryIsLeftAlone) {
    Node("1:2/3", "C");
    Node("1:2/4", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    WriteMessage(3, "ZAV Inter-BBS", "G:\\OUT\\*.REP", {1, 2, 3}, kGameAttr);
    WriteMessage(4, "ZAV Inter-BBS", "G:\\OUT\\ZZZ0020?.REP", {1, 2, 3}, kGameAttr);
    GameFile(5, "ZZZ00201.REP", {1, 2, 4});
    fs::create_directory(Host("OUT/ZZZ00301.REP"));
    WriteMessage(6, "ZAV Inter-BBS", "G:\\OUT\\ZZZ00301.REP", {1, 2, 3}, kGameAttr);
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 2u) << r.out;
    EXPECT_EQ(ArchiveMembers(PacketFile(packets[0])).size(), 1u);
    EXPECT_EQ(ArchiveMembers(PacketFile(packets[1])).size(), 1u);
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"3.msg", "4.msg", "6.msg", "7.msg", "8.msg"}));
}

// One file attached for two destinations goes with the first packet, which
// deletes it; the second destination's message finds no file and stays.
// (The first packet's deletions run beside the second packet's work: the
// answer must not depend on which is quicker.)
TEST_F(PackTest, AFileAttachedForTwoDestinationsGoesWithTheFirst) {
    Node("1:2/3", "C");
    Node("1:2/4", "C");
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    WriteMessage(3, "ZAV Inter-BBS", "G:\\OUT\\ZZZ00101.REP", {1, 2, 4}, kGameAttr);
    GameFile(4, "ZZZ00201.REP", {1, 2, 4});
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 2u) << r.out;
    using Members = std::map<std::string, std::string>;
    EXPECT_EQ(ArchiveMembers(PacketFile(packets[0])), (Members{{"zzz00101.rep", Contents("ZZZ00101.REP")}}));
    EXPECT_EQ(ArchiveMembers(PacketFile(packets[1])), (Members{{"zzz00201.rep", Contents("ZZZ00201.REP")}}));
    EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"3.msg", "5.msg", "6.msg"}));
}

}  // namespace
