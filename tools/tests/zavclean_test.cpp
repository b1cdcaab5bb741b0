// zavclean run as a batch file runs it: in a game directory with ZAV.CFG,
// NODES.CTL, a netmail folder of stored messages and the directories it
// cleans; no arguments, no terminal, standard output compared byte for byte
// (C locale, so character 254 is the byte 0xFE).
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <utility>

#include "testsupport/netmail.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ListDir;
using testsupport::Run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr uint16_t kFileAttached = 0x0010;
constexpr uint16_t kLocal = 0x0100;
constexpr uint16_t kSent = 0x0008;
constexpr uint16_t kGameAttach = 0x0181 | kFileAttached;  // as the game writes it

const std::string kBanner = "ZAV Clean - Version 1.11\n\n";
const std::string kScanning = "\xFE Scanning netmail for files that have not been sent yet.\n";

// A stored message: the 190-byte header of the message store and a short
// body of kludge lines behind it.
std::string Message(const std::string& from, const std::string& subject, uint16_t attr) {
    testsupport::StoredMessage m;
    m.from = from;
    m.subject = subject;
    m.dateTime = "03 Jan 93  09:05:07";
    m.destZone = m.origZone = 0;
    m.attribute = attr;
    m.body = "\x01MSGID: 1:2/3 243cfabc\r\n";
    return m.Bytes();
}

struct Node {
    std::string address, name, code, dir, flag;
};

// A game directory in a fresh temporary tree. DOS paths name the host
// directories through drive C:, which stands for the host root.
class Game {
public:
    Game() { fs::create_directory(root_ / "game"); }

    fs::path Host(const std::string& rel) const { return rel.empty() ? root_ / "game" : root_ / rel; }
    // "C:\TMP\...\REL\" in upper case, as CheckPath leaves it.
    std::string Dos(const std::string& rel) const {
        std::string p = "C:" + Host(rel).string() + "/";
        std::replace(p.begin(), p.end(), '/', '\\');
        std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::toupper(c); });
        return p;
    }
    std::string DosLower(const std::string& rel) const {
        std::string p = Dos(rel);
        std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
        return p;
    }

    // ZAV.CFG with the netmail folder, the own code and the routed-files
    // directory; the other lines as the setup writes them.
    void Config(const std::string& netmail, const std::string& code, const std::string& route, int lines = 24) {
        std::vector<std::string> l{"",   "1:2/3", Dos(""), netmail, Dos("in"), code,    "No",  "5",
                                   "10", "10",    "3",     "Yes",   "0",       "No",    "Yes", "1",
                                   "10000", route, "Yes",  "Yes",   "Other",   "Yes",   "200", "5000000"};
        std::string text;
        for (int i = 0; i < lines; ++i) text += l[static_cast<size_t>(i)] + "\r\n";
        WriteFile(Host("") / "ZAV.CFG", text);
    }
    void Nodes(const std::vector<Node>& nodes) {
        std::string text;
        for (auto& n : nodes) text += n.address + "\r\n" + n.name + "\r\n" + n.code + "\r\n" + n.dir + "\r\n" + n.flag + "\r\n";
        WriteFile(Host("") / "NODES.CTL", text);
    }
    void File(const std::string& rel, const std::string& bytes = "data") { WriteFile(root_ / rel, bytes); }
    void Dir(const std::string& rel) { fs::create_directories(root_ / rel); }
    std::vector<std::string> List(const std::string& rel) const { return ListDir(Host(rel)); }

    RunResult Clean() const {
        testsupport::RunOptions opt;
        opt.cwd = Host("");
        return Run(testsupport::ProgramPath("zavclean"), {}, opt);
    }

private:
    TempDir tmp_;
    fs::path root_ = tmp_.path();
};

// The order in which a directory search returns names is the host's; the
// deletion lines of one directory are compared sorted.
std::string SortDeletions(const std::string& out) {
    std::istringstream in(out);
    std::vector<std::string> lines, group;
    std::string line;
    auto flush = [&] {
        std::sort(group.begin(), group.end());
        lines.insert(lines.end(), group.begin(), group.end());
        group.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("   \xFE Deleting: ", 0) == 0) {
            group.push_back(line);
        } else {
            flush();
            lines.push_back(line);
        }
    }
    flush();
    std::string result;
    for (auto& l : lines) result += l + "\n";
    return result;
}

std::string Cleaning(const std::string& what) { return "\xFE Cleaning up: " + what + "\n"; }
std::string Deleting(const std::string& path) { return "   \xFE Deleting: " + path + "\n"; }

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    std::vector<std::string> v(names.begin(), names.end());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Zavclean, CleansNodeAndRoutedDirectoriesSparingPendingAttachments) {
    Game g;
    g.Config(g.Dos("net"), "XYZ", g.DosLower("route"));
    // Waiting game traffic: protects XYZ0001.REP wherever it lies.
    g.File("net/1.MSG", Message("Zav Game", "^C:\\GAME\\XYZ0001.REP", kGameAttach));
    // Protects nothing: not from the game, not local, no file attached.
    g.File("net/2.MSG", Message("Sysop", "C:\\GAME\\XYZ0002.REP", kFileAttached | kLocal));
    g.File("net/3.MSG", Message("ZAV", "C:\\GAME\\XYZ0003.REP", 0x0081 | kFileAttached));
    g.File("net/4.MSG", Message("ZAV", "C:\\GAME\\XYZ0004.REP", 0x0181));
    // Sent but kept by the mailer: still protects; of several files only the last.
    g.File("net/5.msg", Message("zav pack", "C:\\GAME\\XYZ0009.RET   C:\\GAME\\XYZ0005.RET", kGameAttach | kSent));
    g.File("net/NOTE.TXT", "not a message");

    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "Crash"},
             {"1:2/5", "Beta BBS", "DEF", "", "H"},  // the current directory
             {"1:2/6", "Gamma BBS", "GHI", g.DosLower("node3").substr(0, g.Dos("node3").size() - 1), "N"}});
    for (auto n : {"XYZ0001.REP", "XYZ0002.REP", "XYZ0003.REP", "XYZ0004.REP", "XYZ0005.RET", "XYZ0009.RET",
                   "ABC0001.REP", "A.RET"})
        g.File(std::string("node1/") + n);
    g.Dir("node1/XYZSUB.REP");  // not a normal file: not searched for
    g.File("game/XYZ.REP");      // only pending attachments protect in node directories
    g.File("game/XYZ0006.SPY");
    g.File("game/CONFIG.ZAV");
    g.File("node3/xyz0007.atk");  // found whatever the host name's case
    g.File("node3/xyz0001.rep");

    for (auto n : {"XYZ.REP", "LOCAL.ATK", "COMMENTS.SPY", "CONFIG.ZAV", "USERON.ZAV", "XYZ0001.REP",
                   "ABC0001.REP", "10.MSG", "E.RET", "C.SPY", "D.ATK", "B.(I)", "PKT00001.ZAV", "OTHER.TXT",
                   "ABC.REP"})
        g.File(std::string("route/") + n);
    fs::permissions(g.Host("route/C.SPY"), fs::perms::owner_read);  // read-only goes too
    g.Dir("route/SUB.MSG");            // a subdirectory matching a pattern: passed over
    g.File("route/FULL.RET/inner.ret");  // the same, with something in it

    RunResult r = g.Clean();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string route = g.DosLower("route");
    std::string routeUp = g.Dos("route");
    EXPECT_EQ(SortDeletions(r.out),
              kBanner + kScanning +                                                      //
                  Cleaning(g.Dos("node1") + " (Alpha BBS)") +                            //
                  Deleting(g.Dos("node1") + "XYZ0002.REP") + Deleting(g.Dos("node1") + "XYZ0003.REP") +
                  Deleting(g.Dos("node1") + "XYZ0004.REP") + Deleting(g.Dos("node1") + "XYZ0009.RET") +
                  "\xFE Not cleaned: Beta BBS names no directory, which is the game directory.\n" +
                  Cleaning(g.Dos("node3") + " (Gamma BBS)") +                            //
                  Deleting(g.Dos("node3") + "XYZ0007.ATK") +                             //
                  Cleaning(routeUp + " (*.MSG files)") + Deleting(route + "10.MSG") + Deleting(route + "SUB.MSG") +
                  Cleaning(routeUp + " (*.RET files)") + Deleting(route + "E.RET") + Deleting(route + "FULL.RET") +
                  Cleaning(routeUp + " (*.REP files)") + Deleting(route + "ABC.REP") +
                  Deleting(route + "ABC0001.REP") +                                      //
                  Cleaning(routeUp + " (*.SPY files)") + Deleting(route + "C.SPY") +     //
                  Cleaning(routeUp + " (*.ATK files)") + Deleting(route + "D.ATK") +     //
                  Cleaning(routeUp + " (*.(I) files)") + Deleting(route + "B.(I)") +     //
                  Cleaning(routeUp + " (*.ZAV files)") + Deleting(route + "PKT00001.ZAV"));
    EXPECT_EQ(r.err, "");

    EXPECT_EQ(g.List("node1"), Names({"XYZ0001.REP", "XYZ0005.RET", "ABC0001.REP", "A.RET", "XYZSUB.REP"}));
    EXPECT_EQ(g.List(""), Names({"ZAV.CFG", "NODES.CTL", "XYZ.REP", "XYZ0006.SPY", "CONFIG.ZAV", "zav.lck"}));
    EXPECT_EQ(g.List("node3"), Names({"xyz0001.rep"}));
    EXPECT_EQ(g.List("route"), Names({"XYZ.REP", "LOCAL.ATK", "COMMENTS.SPY", "CONFIG.ZAV", "USERON.ZAV",
                                      "XYZ0001.REP", "OTHER.TXT", "SUB.MSG", "FULL.RET"}));
    EXPECT_EQ(g.List("route/FULL.RET"), Names({"inner.ret"}));
    EXPECT_EQ(g.List("net").size(), 6u);  // messages are never touched
}

// With the own code "ZAV" the game's own files (ZAV.CFG, ZAV.DAT, ...) match
// in the game directory: an entry whose directory is empty (the game
// directory), is the game directory by any spelling or link, or lies above
// it is named and passed over; the entries after it are cleaned as usual.
TEST(Zavclean, TheGameDirectoryAndThoseAboveItAreNeverCleaned) {
    // Each case: the directory line of the first entry and its line of the
    // report, in the tree of the game given.
    using Entry = std::pair<std::string, std::string>;
    const auto passed = [](const std::string& dir) {
        return "\xFE Not cleaned: " + dir + " (Game BBS) is or holds the game directory.\n";
    };
    const auto above = [](const Game& g) { return g.Dos("").substr(0, g.Dos("").size() - 5); };  // less "GAME\"
    const std::function<Entry(const Game&)> cases[] = {
        [](const Game&) {
            return Entry{"", "\xFE Not cleaned: Game BBS names no directory, which is the game directory.\n"};
        },
        [&](const Game& g) { return Entry{g.Dos(""), passed(g.Dos(""))}; },
        [&](const Game& g) { return Entry{g.DosLower("").substr(0, g.Dos("").size() - 1), passed(g.Dos(""))}; },
        [&](const Game& g) { return Entry{g.Dos("link"), passed(g.Dos("link"))}; },
        [&](const Game& g) { return Entry{above(g), passed(above(g))}; },
    };
    for (const auto& makeCase : cases) {
        Game g;
        const Entry entry = makeCase(g);
        SCOPED_TRACE(entry.first);
        g.Config(g.Dos("net"), "ZAV", "");
        g.Dir("net");
        g.Dir("game/sub");
        fs::create_directory_symlink(g.Host(""), g.Host("link"));
        g.Nodes({{"1:2/4", "Game BBS", "GAM", entry.first, "C"}, {"1:2/5", "Sub BBS", "SUB", g.Dos("game/sub"), "C"}});
        for (auto n : {"ZAV.DAT", "ZAVPACK.CFG", "ZAV0001.REP"}) g.File(std::string("game/") + n);
        for (auto n : {"ZAV.CFG", "ZAV.DAT", "ZAV0002.REP"}) g.File(std::string("game/sub/") + n);
        g.File("ZAV.TXT");  // above the game directory

        RunResult r = g.Clean();
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string sub = g.Dos("game/sub");
        EXPECT_EQ(SortDeletions(r.out), SortDeletions(kBanner + kScanning + entry.second +
                                                      Cleaning(sub + " (Sub BBS)") + Deleting(sub + "ZAV.CFG") +
                                                      Deleting(sub + "ZAV.DAT") + Deleting(sub + "ZAV0002.REP")));
        EXPECT_EQ(g.List(""),
                  Names({"ZAV.CFG", "NODES.CTL", "ZAV.DAT", "ZAVPACK.CFG", "ZAV0001.REP", "sub", "zav.lck"}));
        EXPECT_TRUE(fs::exists(g.Host("ZAV.TXT")));
        EXPECT_TRUE(g.List("game/sub").empty());
    }
}

// Without the own code every file of every node directory would match:
// the run refuses before it deletes anything.
TEST(Zavclean, AnEmptyOwnCodeCleansNothing) {
    for (const std::string code : {"", "   "}) {
        Game g;
        g.Config(g.Dos("net"), code, g.Dos("route"));
        g.Dir("net");
        g.File("net/1.MSG", Message("ZAV", "C:\\GAME\\KEEP.REP", kGameAttach));
        g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
        for (auto n : {"KEEP.REP", "ABC0001.REP", "NOTES.TXT", "XYZ.REP"}) g.File(std::string("node1/") + n);
        for (auto n : {".REP", "XYZ.REP", "LOCAL.ATK"}) g.File(std::string("route/") + n);

        RunResult r = g.Clean();
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.out, kBanner + kScanning + "\xFE ERROR: No BBS code specified in ZAV.CFG; nothing was cleaned.\n");
        EXPECT_EQ(g.List("node1"), Names({"KEEP.REP", "ABC0001.REP", "NOTES.TXT", "XYZ.REP"}));
        EXPECT_EQ(g.List("route"), Names({".REP", "XYZ.REP", "LOCAL.ATK"}));
    }
}

TEST(Zavclean, WithoutARoutedFilesDirectoryOnlyNodeDirectoriesAreCleaned) {
    for (int lines : {24, 17}) {
        SCOPED_TRACE(lines);
        Game g;
        g.Config(g.Dos("net"), "XYZ", "", lines);
        g.Dir("net");
        g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
        g.File("node1/XYZ1.REP");
        g.File("game/XYZ2.MSG");  // the game directory is not the routed-files directory
        RunResult r = g.Clean();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kBanner + kScanning + Cleaning(g.Dos("node1") + " (Alpha BBS)") +
                             Deleting(g.Dos("node1") + "XYZ1.REP"));
        EXPECT_EQ(g.List(""), Names({"ZAV.CFG", "NODES.CTL", "XYZ2.MSG", "zav.lck"}));
    }
}

TEST(Zavclean, AnEmptyNodeListCleansOnlyTheRoutedFiles) {
    Game g;
    g.Config(g.Dos(""), "XYZ", g.Dos("route"));  // the game directory holds the netmail
    g.Nodes({});
    g.File("game/1.MSG", Message("ZAV", "KEEP.RET", kGameAttach));
    g.File("route/KEEP.RET");
    g.File("route/GONE.RET");
    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(Cleaning(g.Dos("route") + " (*.RET files)") + Deleting(g.Dos("route") + "GONE.RET") +
                         Cleaning(g.Dos("route") + " (*.REP files)")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(g.List("route"), Names({"KEEP.RET"}));
}

// A blank, cut or empty-lined ZAV.CFG reads as an empty netmail path, the
// game directory: no message would be found there and every attached file
// would go. The run refuses before it deletes anything.
TEST(Zavclean, ABlankOrCutConfigurationCleansNothing) {
    const std::string refused = "\xFE ERROR: No netmail path specified in ZAV.CFG; nothing was cleaned.\n";
    const struct {
        const char* what;
        int lines;  // of the full configuration; 0 = an empty file
        bool emptyNetmail;
    } cases[] = {{"0 bytes", 0, false}, {"3 lines", 3, false}, {"empty line 4", 24, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        g.Dir("net");
        g.File("net/1.MSG", Message("ZAV", "C:\\NODE1\\XYZ0001.REP", kGameAttach));
        g.Config(c.emptyNetmail ? "" : g.Dos("net"), "XYZ", g.Dos("route"), c.lines);
        g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
        g.File("node1/XYZ0001.REP");
        g.File("route/XYZ0002.REP");
        RunResult r = g.Clean();
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.out, kBanner + refused);
        EXPECT_EQ(g.List("node1"), Names({"XYZ0001.REP"}));
        EXPECT_EQ(g.List("route"), Names({"XYZ0002.REP"}));
    }
}

// While another program holds the game directory's lock (a packer run),
// the clean-up waits a short while, then ends without touching anything.
TEST(Zavclean, AnotherRunInTheGameDirectoryStopsItChangingNothing) {
    Game g;
    g.Config(g.Dos("net"), "XYZ", g.Dos("route"));
    g.Dir("net");
    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
    g.File("node1/XYZ0001.REP");
    g.File("route/XYZ0002.REP");
    const int fd = ::open((g.Host("") / "ZAV.LCK").c_str(), O_RDONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_EQ(r.out, kBanner +
                         "\xFE ERROR: Another program is working in this game directory (ZAV.LCK is locked); nothing "
                         "was changed.\n");
    EXPECT_EQ(g.List("node1"), Names({"XYZ0001.REP"}));
    EXPECT_EQ(g.List("route"), Names({"XYZ0002.REP"}));
    ::close(fd);
    r = g.Clean();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(g.List("node1"), Names({}));
}

// Line 6 counts with its first three characters, in either case.
TEST(Zavclean, TheOwnCodeIsTheFirstThreeCharactersOfLineSix) {
    Game g;
    g.Config(g.Dos("net"), "xyzw", g.Dos("route"));
    g.Dir("net");
    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
    for (auto n : {"XYZA.REP", "XYWZ.REP", "ABC.REP"}) g.File(std::string("node1/") + n);
    for (auto n : {"XYZ.REP", "XYZW.REP"}) g.File(std::string("route/") + n);
    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(g.List("node1"), Names({"XYWZ.REP", "ABC.REP"}));
    EXPECT_EQ(g.List("route"), Names({"XYZ.REP"}));
}

// Blank lines after the last entry of a hand-edited list are no BBS: they
// do not make the game directory a node directory.
TEST(Zavclean, BlankLinesAtTheEndOfTheNodeListAreNoEntry) {
    Game g;
    g.Config(g.Dos("net"), "XYZ", "");
    g.Dir("net");
    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
    g.File("game/NODES.CTL", testsupport::ReadFile(g.Host("game/NODES.CTL")) + "\r\n\r\n");
    g.File("node1/XYZ1.REP");
    g.File("game/XYZ.REP");
    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kBanner + kScanning + Cleaning(g.Dos("node1") + " (Alpha BBS)") +
                         Deleting(g.Dos("node1") + "XYZ1.REP"));
    EXPECT_EQ(g.List(""), Names({"ZAV.CFG", "NODES.CTL", "XYZ.REP", "zav.lck"}));
}

// A file that the host refuses to delete is announced, stays, and the run
// goes on to the next one. Root deletes files regardless of permissions, so
// the file is made immutable where the file system allows it.
class Immutable {
public:
    explicit Immutable(const fs::path& p) : path_(p) { ok_ = Set(true); }
    ~Immutable() {
        if (ok_) Set(false);
    }
    bool ok() const { return ok_; }

private:
    bool Set(bool on) {
        int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path path_;
    bool ok_ = false;
};

TEST(Zavclean, AFileThatCannotBeDeletedIsPassedOver) {
    Game g;
    g.Config(g.Dos("net"), "XYZ", g.Dos("route"));
    g.Dir("net");
    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}, {"1:2/5", "Beta BBS", "DEF", g.Dos("node2"), "C"}});
    g.File("node1/XYZ1.REP");
    g.File("node2/XYZ2.REP");
    g.File("route/HELD.ATK");
    g.File("route/GONE.ZAV");
    Immutable held(g.Host("node1/XYZ1.REP"));
    Immutable held2(g.Host("route/HELD.ATK"));
    if (!held.ok() || !held2.ok()) GTEST_SKIP() << "the file system cannot make a file immutable here";
    std::error_code ec;
    fs::remove(g.Host("node1/XYZ1.REP"), ec);
    ASSERT_TRUE(fs::exists(g.Host("node1/XYZ1.REP"))) << "the immutable file could be removed after all";

    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 0);
    std::string n1 = g.Dos("node1"), n2 = g.Dos("node2"), route = g.Dos("route");
    EXPECT_EQ(r.out, kBanner + kScanning + Cleaning(n1 + " (Alpha BBS)") + Deleting(n1 + "XYZ1.REP") +
                         Cleaning(n2 + " (Beta BBS)") + Deleting(n2 + "XYZ2.REP") +
                         Cleaning(route + " (*.MSG files)") + Cleaning(route + " (*.RET files)") +
                         Cleaning(route + " (*.REP files)") + Cleaning(route + " (*.SPY files)") +
                         Cleaning(route + " (*.ATK files)") + Deleting(route + "HELD.ATK") +
                         Cleaning(route + " (*.(I) files)") + Cleaning(route + " (*.ZAV files)") +
                         Deleting(route + "GONE.ZAV"));
    EXPECT_EQ(g.List("node1"), Names({"XYZ1.REP"}));
    EXPECT_TRUE(g.List("node2").empty());
    EXPECT_EQ(g.List("route"), Names({"HELD.ATK"}));
}

// Every error ends the run at once with its line and exit code; what was
// deleted before stays deleted, nothing after it is touched.
TEST(Zavclean, ErrorsEndTheRun) {
    struct Case {
        const char* what;
        std::function<void(Game&)> setUp;
        std::function<std::string(const Game&)> out;
        int exitCode;
        std::function<void(const Game&)> after = [](const Game&) {};
    } cases[] = {
        {"no ZAV.CFG", [](Game& g) { g.Nodes({}); },
         [](const Game&) { return kBanner + "\xFE ERROR: ZAV.CFG not found!\n"; }, 1},
        {"no NODES.CTL", [](Game& g) { g.Config(g.Dos("net"), "XYZ", ""); },
         [](const Game&) { return kBanner + "\xFE ERROR: NODES.CTL not found!\n"; }, 1},
        {"ZAV.CFG cannot be opened",
         [](Game& g) {
             g.Dir("game/ZAV.CFG");
             g.Nodes({});
         },
         [](const Game&) { return kBanner + "\xFE ERROR: Could not open ZAV.CFG.\n"; }, 1},
        {"node list cannot be opened",
         [](Game& g) {
             g.Config(g.Dos("net"), "XYZ", "");
             g.Dir("net");
             g.Dir("game/NODES.CTL");
         },
         [](const Game&) { return kBanner + kScanning + "Runtime error 5\n"; }, 5},
        {"missing netmail folder",
         [](Game& g) {
             g.Config(g.Dos("nowhere"), "XYZ", "");
             g.Nodes({});
         },
         [](const Game&) { return kBanner + "\xFE ERROR: Invalid netmail path specified in ZAV.CFG.\n"; }, 1},
        {"short message",
         [](Game& g) {
             g.Config(g.Dos("net"), "XYZ", "");
             g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
             g.File("net/7.MSG", Message("ZAV", "X.REP", kGameAttach).substr(0, 189));
             g.File("node1/XYZ1.REP");
         },
         [](const Game&) { return kBanner + kScanning + "\xFE ERROR: Could not read 7.MSG\n"; }, 2},
        {"node directory missing",
         [](Game& g) {
             g.Config(g.Dos("net"), "XYZ", g.Dos("route"));
             g.Dir("net");
             g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"},
                      {"1:2/5", "Beta BBS", "DEF", g.Dos("node2"), "C"},
                      {"1:2/6", "Gamma BBS", "GHI", g.Dos("node3"), "C"}});
             g.File("node1/XYZ1.REP");
             g.File("node3/XYZ3.REP");
             g.File("route/X.MSG");
         },
         [](const Game& g) {
             return kBanner + kScanning + Cleaning(g.Dos("node1") + " (Alpha BBS)") +
                    Deleting(g.Dos("node1") + "XYZ1.REP") + "\xFE ERROR: Path in NODES.CTL does not exist: " +
                    g.Dos("node2") + "\n";
         },
         2,
         [](const Game& g) {
             EXPECT_TRUE(g.List("node1").empty());
             EXPECT_EQ(g.List("node3"), Names({"XYZ3.REP"}));
             EXPECT_EQ(g.List("route"), Names({"X.MSG"}));
         }},
        {"unreadable node list",
         [](Game& g) {
             g.Config(g.Dos("net"), "XYZ", "");
             g.Dir("net");
             fs::create_symlink("/proc/self/mem", g.Host("game/NODES.CTL"));
         },
         [](const Game&) {
             return kBanner + kScanning + "\n\xFE ERROR: in NODES.CTL file.\nThe error occurs on a node's address.\n";
         },
         2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        c.setUp(g);
        RunResult r = g.Clean();
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out(g));
        c.after(g);
    }
}

// A message the search lists but that cannot be opened: a link to a file
// that even root may only write (a kernel setting), as a message held
// locked by another program would be on DOS. The scan stops before any
// directory is cleaned.
TEST(Zavclean, AMessageThatCannotBeOpenedEndsTheRunWithCode2) {
    const char* writeOnly = "/proc/sys/vm/drop_caches";
    if (FILE* f = std::fopen(writeOnly, "rb")) {
        std::fclose(f);
        GTEST_SKIP() << writeOnly << " can be read here";
    }
    if (!fs::exists(writeOnly)) GTEST_SKIP() << writeOnly << " does not exist here";
    Game g;
    g.Config(g.Dos("net"), "XYZ", "");
    g.Nodes({{"1:2/4", "Alpha BBS", "ABC", g.Dos("node1"), "C"}});
    g.File("net/3.MSG", Message("ZAV", "X.REP", kGameAttach));
    fs::create_symlink(writeOnly, g.Host("net/9.MSG"));
    g.File("node1/XYZ1.REP");
    RunResult r = g.Clean();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, kBanner + kScanning + "\xFE ERROR: Could not open 9.MSG\n");
    EXPECT_EQ(g.List("node1"), Names({"XYZ1.REP"}));
}

}  // namespace
