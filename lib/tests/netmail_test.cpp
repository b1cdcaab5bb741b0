// The netmail store: message bytes, numbering, serials, header reading and
// the outbound test.
#include "zav/netmail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "dos/drives.h"
#include "dos/files.h"
#include "testsupport/testsupport.h"

namespace {

using namespace zav;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Checks netmail messages from single header bytes up to files in a folder, by spelling out the
// expected bytes and comparing them with what the builders, the reader and the writer give. The
// settings sit in one shared object behind Netmail(), so a fixture resets them before each of its
// tests, and a derived fixture then points NetmailPath at a folder of its own. Tests that build
// bytes in memory pass a fixed moment and serial, which makes the result repeatable. Tests that
// write files cannot foresee the whole serial, so they read it back from the file or check around
// it.
std::string DosDir(const fs::path& p) { return testsupport::DosPath(p, true); }

using testsupport::Moment;

// Keeps the module settings of one test from leaking into the next.
class NetmailTest : public ::testing::Test {
protected:
    // AlwaysIntl starts on, so a test that expects no INTL line within one zone has to switch it
    // off itself. The drive table has only C:, set on the host's root, which lets a DOS path reach
    // the temporary folders.
    void SetUp() override {
        Netmail().NetmailPath.clear();
        Netmail().PidText.clear();
        Netmail().AlwaysIntl = true;
        Netmail().MarkSubject = false;
        Netmail().SyncNetmail = true;
        dos::LoadDriveTable("C=/");
    }
    void TearDown() override { SetUp(); }
};

// Gives the two bytes of a header word as they lie in the file, low byte first: 0x0391 becomes 91
// 03. The braces build the string from two characters, so a zero byte is kept as a character and
// does not end it.
std::string Word(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// ---------------------------------------------------------------------------
// The header record

TEST_F(NetmailTest, HeaderFieldsSitAtTheirOffsetsLittleEndian) {
    // Each word gets two bytes found nowhere else in the header words, so a swapped pair of fields
    // or a swapped byte order changes the expected string.
    MsgHeader h;
    h.FromUser[0] = 'F';
    h.ToUser[0] = 'T';
    h.Subject[0] = 'S';
    h.DateTime[0] = 'D';
    h.TimesRead = 0x0102;
    h.DestNode = 0x0304;
    h.OrigNode = 0x0506;
    h.Cost = 0x0708;
    h.OrigNet = 0x090A;
    h.DestNet = 0x0B0C;
    h.DestZone = 0x0D0E;
    h.OrigZone = 0x0F10;
    h.DestPoint = 0x1112;
    h.OrigPoint = 0x1314;
    h.ReplyTo = 0x1516;
    h.Attribute = 0x1718;
    h.NextReply = 0x191A;
    const MsgHeaderBytes b = SerializeMsgHeader(h);
    EXPECT_EQ(b[0], 'F');
    EXPECT_EQ(b[36], 'T');
    EXPECT_EQ(b[72], 'S');
    EXPECT_EQ(b[144], 'D');
    // The words follow the texts: 36 + 36 + 72 + 20 bytes put the first at 164, and thirteen words
    // of two bytes end the header at 190.
    const std::string words(reinterpret_cast<const char*>(b.data()) + 164, 26);
    // The order in the file is not the order of the assignments above in the mind of a reader of
    // addresses: the nodes come before the nets, the origin net before the destination net, but
    // the destination zone before the origin zone.
    EXPECT_EQ(words, std::string("\x02\x01\x04\x03\x06\x05\x08\x07\x0A\x09\x0C\x0B\x0E\x0D"
                                 "\x10\x0F\x12\x11\x14\x13\x16\x15\x18\x17\x1A\x19",
                                 26));
    // Parsing and serializing again must give the same 190 bytes. The two single fields are
    // checked as well, since a parser and a serializer that made the same mistake would still
    // agree with each other.
    const MsgHeader back = ParseMsgHeader(b);
    EXPECT_EQ(SerializeMsgHeader(back), b);
    EXPECT_EQ(back.Attribute, 0x1718);
    EXPECT_EQ(back.OrigZone, 0x0F10);
}

// A field's last byte never counts as text, so a field with no zero in it still gives a bounded
// string: 35 characters of 36 and 71 of 72.
TEST(FieldTextTest, StopsAtZeroOrWidthLessOne) {
    std::array<uint8_t, 36> name{};
    for (auto& c : name) c = 'x';  // no zero at all
    EXPECT_EQ(FieldText(name), std::string(35, 'x'));
    // A zero at index 5 leaves the five characters before it, whatever stands after it.
    name[5] = 0;
    EXPECT_EQ(FieldText(name), "xxxxx");
    name[0] = 0;
    EXPECT_EQ(FieldText(name), "");
    std::array<uint8_t, 72> subject{};
    // A byte above 0x7F must come through unchanged, with no conversion of the character set.
    for (auto& c : subject) c = 0xB2;
    EXPECT_EQ(FieldText(subject), std::string(71, '\xB2'));
}

// ---------------------------------------------------------------------------
// Message bytes

TEST_F(NetmailTest, PacketMessageByteForByte) {
    Netmail().PidText = "ZAV Pack v1.00";
    // The arguments run recipient, sender, subject, while the header holds the sender first. The
    // two names differ here so that an exchange would show.
    const std::string bytes = BuildNetmail(
        "A Remote Solar System", "ZAV Pack v1.00", "C:\\ZAV\\ROUTE\\PKTAB123.ZAV", Address{1, 2, 3},
        Address{1, 2, 1}, MsgPriority::Crash, MsgKind::FileAttach, MsgFileFlag::KillSent, false,
        false, Moment(1993, 1, 3, 9, 5, 7), "243cfabc");
    std::string want;
    // A name field is the name, a zero, spaces, and a zero in the last byte. Here that is 14 + 1 +
    // 20 + 1 = 36 for the sender, and 21 + 1 + 13 + 1 = 36 for the recipient.
    want += std::string("ZAV Pack v1.00") + '\0' + std::string(20, ' ') + '\0';
    want += std::string("A Remote Solar System") + '\0' + std::string(13, ' ') + '\0';
    // The subject is filled with zeros, not with spaces as the names are: 25 characters and 47
    // zeros make 72.
    want += std::string("C:\\ZAV\\ROUTE\\PKTAB123.ZAV") + std::string(47, '\0');
    want += std::string("03 Jan 93  09:05:07") + '\0';
    // The length 26 has to be given, because the literal starts with a zero byte and would
    // otherwise end up as an empty string.
    want += std::string("\x00\x00"   // times read
                        "\x03\x00"   // destination node
                        "\x01\x00"   // origin node
                        "\x00\x00"   // cost
                        "\x02\x00"   // origin net
                        "\x02\x00"   // destination net
                        "\x01\x00"   // destination zone
                        "\x01\x00"   // origin zone
                        "\x00\x00"   // destination point
                        "\x00\x00"   // origin point
                        "\x00\x00"   // reply to
                        "\x93\x01"   // attribute
                        "\x00\x00",  // next reply
                        26);
    // Checks the expected text itself before it is used: 36 + 36 + 72 + 20 + 26 = 190. A
    // miscounted fill would otherwise look like a fault in the message.
    ASSERT_EQ(want.size(), 190u);
    // Both addresses are in zone 1, so the INTL line is here only because the fixture leaves
    // AlwaysIntl on. The FLAGS literal is split after \x01 because F is a hex digit and would be
    // taken into the escape. The message ends with the last CR LF; no zero byte follows.
    want += "\x01INTL 1:2/3 1:2/1\r\n\x01MSGID: 1:2/1 243cfabc\r\n\x01PID: ZAV Pack v1.00\r\n"
            "\x01" "FLAGS KFS\r\n";
    EXPECT_EQ(bytes, want);
}

TEST_F(NetmailTest, NineAttributeValues) {
    struct Case {
        MsgPriority priority;
        MsgKind kind;
        uint16_t attr;
    };
    // The values are sums. All start from 0x0181; crash adds 0x0002, hold 0x0200, a file attach
    // 0x0010 and a file request 0x0800. Hold with a request is thus 0x0181 + 0x0200 + 0x0800 =
    // 0x0B81.
    const Case cases[] = {
        {MsgPriority::Normal, MsgKind::Plain, 0x0181},
        {MsgPriority::Normal, MsgKind::FileAttach, 0x0191},
        {MsgPriority::Normal, MsgKind::FileRequest, 0x0981},
        {MsgPriority::Crash, MsgKind::Plain, 0x0183},
        {MsgPriority::Crash, MsgKind::FileAttach, 0x0193},
        {MsgPriority::Crash, MsgKind::FileRequest, 0x0983},
        {MsgPriority::Hold, MsgKind::Plain, 0x0381},
        {MsgPriority::Hold, MsgKind::FileAttach, 0x0391},
        {MsgPriority::Hold, MsgKind::FileRequest, 0x0B81},
    };
    for (const Case& c : cases) {
        const std::string bytes =
            BuildNetmail("to", "from", "subj", Address{1, 2, 3}, Address{1, 2, 1}, c.priority, c.kind,
                         MsgFileFlag::None, false, false, Moment(1993, 1, 3, 9, 5, 7), "00000000");
        // The attribute is the twelfth header word: 164 + 11 * 2 = 186.
        EXPECT_EQ(bytes.substr(186, 2), Word(c.attr)) << std::hex << c.attr;
    }
}

TEST_F(NetmailTest, KludgeLines) {
    struct Case {
        const char* what;
        NetAddress dest, orig;
        bool alwaysIntl;
        const char* pid;
        MsgFileFlag fileFlag;
        // Direct comes before immediate here and in the call, but the FLAGS line prints IMM before
        // DIR. A case with true, false therefore expects DIR alone.
        bool direct, immediate;
        const char* kludges;
    };
    // The lines have a fixed order: INTL, TOPT, FMPT, MSGID, PID, FLAGS. INTL appears when the
    // zones differ or AlwaysIntl is on, TOPT and FMPT when that side's point is not zero, PID when
    // its text is not empty, and FLAGS when there is something to list. MSGID is in each case.
    // Points show only in TOPT and FMPT; the addresses in INTL and MSGID stop at the node.
    const Case cases[] = {
        {"same zone, AlwaysIntl off", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::None,
         false, false, "\x01MSGID: 1:2/1 abcdef01\r\n"},
        {"same zone, AlwaysIntl on", Address{1, 2, 3}, Address{1, 2, 1}, true, "", MsgFileFlag::None,
         false, false, "\x01INTL 1:2/3 1:2/1\r\n\x01MSGID: 1:2/1 abcdef01\r\n"},
        {"other zone, AlwaysIntl off", Address{2, 345, 67}, Address{1, 2, 1}, false, "",
         MsgFileFlag::None, false, false,
         "\x01INTL 2:345/67 1:2/1\r\n\x01MSGID: 1:2/1 abcdef01\r\n"},
        {"points", Address{1, 2, 3, 4}, Address{1, 2, 1, 65535}, false, "", MsgFileFlag::None, false,
         false, "\x01TOPT 4\r\n\x01" "FMPT 65535\r\n\x01MSGID: 1:2/1 abcdef01\r\n"},
        {"origin point only", Address{1, 2, 3}, Address{1, 2, 1, 7}, false, "", MsgFileFlag::None, false,
         false, "\x01" "FMPT 7\r\n\x01MSGID: 1:2/1 abcdef01\r\n"},
        {"largest numbers", Address{65535, 65535, 65535}, Address{0, 0, 0}, false, "",
         MsgFileFlag::None, false, false,
         "\x01INTL 65535:65535/65535 0:0/0\r\n\x01MSGID: 0:0/0 abcdef01\r\n"},
        {"PID", Address{1, 2, 3}, Address{1, 2, 1}, false, "ZAV Setup", MsgFileFlag::None, false, false,
         "\x01MSGID: 1:2/1 abcdef01\r\n\x01PID: ZAV Setup\r\n"},
        {"FLAGS IMM", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::None, false, true,
         "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS IMM\r\n"},
        {"FLAGS DIR", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::None, true, false,
         "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS DIR\r\n"},
        {"FLAGS TFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::TruncateSent, false,
         false, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS TFS\r\n"},
        {"FLAGS KFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::KillSent, false, false,
         "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS KFS\r\n"},
        {"FLAGS IMM DIR", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::None, true, true,
         "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS IMM DIR\r\n"},
        {"FLAGS IMM TFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::TruncateSent,
         false, true, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS IMM TFS\r\n"},
        {"FLAGS DIR KFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::KillSent, true,
         false, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS DIR KFS\r\n"},
        {"FLAGS IMM DIR KFS, everything", Address{2, 3, 4, 5}, Address{1, 2, 1, 6}, false, "P",
         MsgFileFlag::KillSent, true, true,
         "\x01INTL 2:3/4 1:2/1\r\n\x01TOPT 5\r\n\x01" "FMPT 6\r\n\x01MSGID: 1:2/1 abcdef01\r\n"
         "\x01PID: P\r\n\x01" "FLAGS IMM DIR KFS\r\n"},
        {"FLAGS IMM DIR TFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::TruncateSent,
         true, true, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS IMM DIR TFS\r\n"},
        {"FLAGS IMM KFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::KillSent, false,
         true, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS IMM KFS\r\n"},
        {"FLAGS DIR TFS", Address{1, 2, 3}, Address{1, 2, 1}, false, "", MsgFileFlag::TruncateSent, true,
         false, "\x01MSGID: 1:2/1 abcdef01\r\n\x01" "FLAGS DIR TFS\r\n"},
    };
    for (const Case& c : cases) {
        // Both settings are set in each round, so a case never inherits what the one before it
        // used.
        Netmail().AlwaysIntl = c.alwaysIntl;
        Netmail().PidText = c.pid;
        const std::string bytes =
            BuildNetmail("to", "from", "subj", c.dest, c.orig, MsgPriority::Normal,
                         MsgKind::FileAttach, c.fileFlag, c.direct, c.immediate,
                         Moment(1993, 1, 3, 9, 5, 7), "abcdef01");
        // Has to stop the test on failure: substr(190) throws when the message is shorter than
        // that.
        ASSERT_GE(bytes.size(), 190u) << c.what;
        EXPECT_EQ(bytes.substr(190), c.kludges) << c.what;
        // The header carries the points and the zones too.
        const std::string w = bytes.substr(164, 26);
        // Offsets within the 26 bytes of words: 12 is the seventh word, 164 + 12 = 176 in the
        // message. Destination comes before origin for the zones and for the points.
        EXPECT_EQ(w.substr(12, 2), Word(c.dest.Zone)) << c.what;
        EXPECT_EQ(w.substr(14, 2), Word(c.orig.Zone)) << c.what;
        EXPECT_EQ(w.substr(16, 2), Word(c.dest.Point)) << c.what;
        EXPECT_EQ(w.substr(18, 2), Word(c.orig.Point)) << c.what;
    }
}

TEST_F(NetmailTest, NamesAndSubjectsAtAndOverTheirLimits) {
    struct Case {
        std::string name;
        std::string field;  // the 36 bytes expected
    };
    const std::string n35(35, 'N');
    // At most 35 characters of a name are kept, and the zero, the spaces and the last zero take
    // what is left. With 33 characters one space still fits, with 34 the two zeros touch, and with
    // 35 a single zero both ends the name and closes the field. The 38 characters of the last case
    // are cut to 35.
    const Case names[] = {
        {"", std::string(1, '\0') + std::string(34, ' ') + '\0'},
        {"Bob", "Bob" + std::string(1, '\0') + std::string(31, ' ') + '\0'},
        {std::string(33, 'N'), std::string(33, 'N') + '\0' + ' ' + '\0'},
        {std::string(34, 'N'), std::string(34, 'N') + '\0' + '\0'},
        {n35, n35 + '\0'},
        {n35 + "XYZ", n35 + '\0'},
    };
    for (const Case& c : names) {
        // One name serves as recipient and sender, so a single message tests both fields.
        const std::string bytes =
            BuildNetmail(c.name, c.name, "s", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal,
                         MsgKind::Plain, MsgFileFlag::None, false, false,
                         Moment(1993, 1, 3, 9, 5, 7), "00000000");
        EXPECT_EQ(bytes.substr(0, 36), c.field) << c.name.size();
        EXPECT_EQ(bytes.substr(36, 36), c.field) << c.name.size();
    }

    struct SubjectCase {
        bool mark;
        MsgFileFlag flag;
        std::string subject;
        std::string text;  // expected characters before the zero fill
    };
    const std::string s70(70, 'S');
    // A subject keeps 70 characters although its field has 72 bytes. A mark counts among the 70:
    // 70 letters S with a mark become the mark and 69 of them. The mark is ^ for KillSent and #
    // for TruncateSent, and with no file flag there is none, even with MarkSubject on.
    const SubjectCase subjects[] = {
        {false, MsgFileFlag::KillSent, s70, s70},
        {false, MsgFileFlag::KillSent, s70 + "TAIL", s70},
        {false, MsgFileFlag::KillSent, "C:\\X.REP", "C:\\X.REP"},
        {true, MsgFileFlag::KillSent, "C:\\X.REP", "^C:\\X.REP"},
        {true, MsgFileFlag::TruncateSent, "C:\\X.REP", "#C:\\X.REP"},
        {true, MsgFileFlag::None, "C:\\X.REP", "C:\\X.REP"},
        {true, MsgFileFlag::KillSent, s70, "^" + std::string(69, 'S')},
        {true, MsgFileFlag::TruncateSent, s70 + "TAIL", "#" + std::string(69, 'S')},
    };
    for (const SubjectCase& c : subjects) {
        Netmail().MarkSubject = c.mark;
        const std::string bytes =
            BuildNetmail("t", "f", c.subject, Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal,
                         MsgKind::FileAttach, c.flag, false, false, Moment(1993, 1, 3, 9, 5, 7),
                         "00000000");
        // Comparing all 72 bytes also proves the zero fill, such as 72 - 9 = 63 zeros after the
        // marked C:\X.REP.
        EXPECT_EQ(bytes.substr(72, 72), c.text + std::string(72 - c.text.size(), '\0'))
            << c.subject.size() << " mark " << c.mark;
    }
}

TEST_F(NetmailTest, DateField) {
    struct Case {
        dos::DateTime t;
        const char* text;
    };
    // The year is cut to two digits with its leading zero kept, so 2000 gives 00 and 2005 gives
    // 05. Two spaces part the date from the time, which makes 19 characters, and a zero fills the
    // field's 20 bytes.
    const Case cases[] = {
        {Moment(1993, 1, 3, 9, 5, 7), "03 Jan 93  09:05:07"},
        {Moment(2000, 2, 29, 0, 0, 0), "29 Feb 00  00:00:00"},
        {Moment(2005, 12, 31, 23, 59, 59), "31 Dec 05  23:59:59"},
        {Moment(2024, 6, 10, 12, 30, 1), "10 Jun 24  12:30:01"},
    };
    for (const Case& c : cases) {
        const std::string bytes = BuildNetmail("t", "f", "s", Address{1, 2, 3}, Address{1, 2, 1},
                                               MsgPriority::Normal, MsgKind::Plain,
                                               MsgFileFlag::None, false, false, c.t, "00000000");
        EXPECT_EQ(bytes.substr(144, 20), std::string(c.text) + '\0') << c.text;
    }
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // The day takes two characters and a space follows, so the month name starts at index 3.
        // Months count from 1, the array from 0.
        EXPECT_EQ(MsgDateText(Moment(1999, m, 1, 1, 2, 3)).substr(3, 3), months[m - 1]);
    }
}

// ---------------------------------------------------------------------------
// The MSGID serial

TEST(MsgIdSerialTest, FormFromDayAndTime) {
    // Day 36 at 09:05:07: 24 (hex 36) then 3CF (hex 975), then three letters.
    for (int i = 0; i < 50; ++i) {
        // 5 February is day 31 + 5 = 36. The five fixed characters are compared exactly; the
        // letters that fill the serial to eight are random, so only their range is tested, over 50
        // draws.
        const std::string s = MsgIdSerial(Moment(1993, 2, 5, 9, 5, 7));
        ASSERT_EQ(s.size(), 8u);
        EXPECT_EQ(s.substr(0, 5), "243cf");
        for (char c : s.substr(5)) EXPECT_TRUE(c >= 'a' && c <= 'f') << s;
    }
    // 23:59:59 on 31 December of a leap year: 16E then 399B7 (235959), eight digits.
    EXPECT_EQ(MsgIdSerial(Moment(2000, 12, 31, 23, 59, 59)), "16e399b7");
    // Midnight on 1 January: "1" and "0", six random letters.
    const std::string midnight = MsgIdSerial(Moment(2001, 1, 1, 0, 0, 0));
    // Only the first two characters are fixed at this moment; the other six differ from call to
    // call.
    EXPECT_EQ(midnight.substr(0, 2), "10");
}

TEST(MsgIdSerialTest, AlwaysEightHexCharactersAndLettersVary) {
    std::set<std::string> seen;
    for (int h = 0; h < 24; ++h) {
        for (int m = 0; m < 60; m += 7) {
            for (int s = 0; s < 60; s += 13) {
                for (int d : {1, 100, 366}) {
                    const std::string serial = MsgIdSerial(Moment(2000, 1, 1, h, m, s));
                    (void)d;
                    ASSERT_EQ(serial.size(), 8u);
                    for (char c : serial) {
                        // Lower case only: a serial with A to F in capitals would fail here.
                        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << serial;
                    }
                    seen.insert(serial);
                }
            }
        }
    }
    // Without an argument the serial comes from the current clock, so only its length can be
    // foreseen.
    const std::string now = MsgIdSerial();
    EXPECT_EQ(now.size(), 8u);
    // The padding letters are drawn afresh, not repeated per clock tick.
    std::set<std::string> same;
    // The moment stays the same, so the serials can differ only in their six random letters.
    for (int i = 0; i < 40; ++i) same.insert(MsgIdSerial(Moment(2001, 1, 1, 0, 0, 0)));
    // Six places with six letters each allow 46,656 endings. Forty draws are nearly all different,
    // and the limit of 30 leaves room for a chance repeat.
    EXPECT_GT(same.size(), 30u);
}

// ---------------------------------------------------------------------------
// The outbound test

TEST(OutboundTest, GameAttachNeedsZavFileAndLocal) {
    struct Case {
        const char* from;
        uint16_t attr;
        bool outbound;
    };
    // Two things must hold together. The attribute needs both 0x0010 (attach) and 0x0100 (local),
    // with other bits ignored: 0x0393 has both, 0x0981 lacks the attach bit. The sender's name
    // must have the letters ZAV side by side, in either case and at any place, even within a
    // longer word.
    const Case cases[] = {
        {"ZAV", 0x0110, true},
        {"zav pack", 0x0191, true},
        {"The Zavorra Game", 0x0393, true},
        {"xxxxZaVxxxx", 0x0110, true},
        {"ZAV", 0x0010, false},   // attach without local
        {"ZAV", 0x0100, false},   // local without attach
        {"ZAV", 0x0981, false},   // file request
        {"Z A V", 0x0110, false},
        {"", 0x0110, false},
        {"Sysop", 0x0191, false},
    };
    for (const Case& c : cases) {
        // A new header for each case, so that the end of a longer name cannot remain behind a
        // shorter one.
        MsgHeader h;
        for (size_t i = 0; c.from[i] != 0; ++i) h.FromUser[i] = static_cast<uint8_t>(c.from[i]);
        h.Attribute = c.attr;
        EXPECT_EQ(IsOutboundGameAttach(h), c.outbound) << c.from << " " << std::hex << c.attr;
    }
    // "ZAV" beyond the 35th byte of the field does not count.
    MsgHeader h;
    for (auto& b : h.FromUser) b = 'x';
    h.FromUser[34] = 'Z';
    h.FromUser[35] = 'A';
    h.Attribute = 0x0110;
    EXPECT_FALSE(IsOutboundGameAttach(h));
}

// ---------------------------------------------------------------------------
// The folder

class NetmailFolderTest : public NetmailTest {
protected:
    // The base class has to go first, because it clears NetmailPath. The folder is made here since
    // the writer does not create a missing one.
    void SetUp() override {
        NetmailTest::SetUp();
        folder_ = dir_.path() / "Net";
        fs::create_directories(folder_);
        // The path must end in a backslash: the tests add a file name such as 2.MSG straight to
        // it.
        Netmail().NetmailPath = DosDir(folder_);
    }
    // The default is 190 bytes, just a header's length. Tests of the numbering look at names only,
    // so the content does not matter there.
    void Put(const std::string& name, const std::string& bytes = std::string(190, 'x')) {
        WriteFile(folder_ / name, bytes);
    }
    TempDir dir_;
    fs::path folder_;
};

TEST_F(NetmailFolderTest, HighestNumber) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        uint16_t highest;
    };
    // A name counts when it is digits alone followed by .msg in either case, and its number is at
    // most 32767. Numbers are compared by value, so 10 beats 9, and 00012 is 12. Signs, letters, a
    // leading dot and other extensions drop a name from the count, and a folder with no fitting
    // name gives 0.
    const Case cases[] = {
        {{}, {}, 0},
        {{"1.MSG", "7.MSG", "NOTE.MSG"}, {}, 7},
        {{"1.msg", "7.msg", "note.msg"}, {}, 7},
        {{"2.Msg", "10.mSg", "9.msg"}, {}, 10},
        {{"00012.msg", "3.msg"}, {}, 12},
        {{"-5.msg", "5A.msg", "$20.msg", "12.txt", "99"}, {}, 0},
        {{"32767.msg", "32768.msg", "40000.msg"}, {}, 32767},
        {{"123456789.msg", "4.msg"}, {}, 4},  // first eight digits are out of range
        {{"4.msg", ".5.msg"}, {}, 4},
        {{"3.msg"}, {"9.msg"}, 9},  // directories named like messages are found too
        {{"6.msg.bak", "6.msgx", "8.ms"}, {}, 0},
    };
    for (const Case& c : cases) {
        // Made anew for each case, or the files of one case would raise the highest number of the
        // next.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& f : c.files) Put(f);
        for (const auto& d : c.dirs) fs::create_directories(folder_ / d);
        EXPECT_EQ(HighestMsgNumber(), c.highest) << testing::PrintToString(c.files);
    }
}

TEST_F(NetmailFolderTest, WriteNumbersAfterTheHighestInLowerCase) {
    auto write = [] {
        return WriteNetmail("To", "ZAV", "C:\\X.REP", Address{1, 2, 3}, Address{1, 2, 1},
                            MsgPriority::Normal, MsgKind::FileAttach, MsgFileFlag::KillSent, false,
                            false);
    };
    // An empty folder starts at 2: number 1 is the tossers' high-water mark.
    NetmailWritten w = write();
    ASSERT_FALSE(w.Failed);
    // The path handed back is a DOS path with the name in capitals, while the file on the disk is
    // in lower case. Both forms are checked.
    EXPECT_EQ(w.Path, Netmail().NetmailPath + "2.MSG");
    EXPECT_EQ(testsupport::ListDir(folder_), std::vector<std::string>{"2.msg"});

    // These arrive after the first write, so the next number must come from the folder as it is
    // now. 7.MSG leads to 8, and NOTE.MSG has no number and changes nothing.
    Put("7.MSG");
    Put("NOTE.MSG");
    w = write();
    EXPECT_EQ(w.Path, Netmail().NetmailPath + "8.MSG");
    EXPECT_TRUE(fs::exists(folder_ / "8.msg"));

    // What was written reads back.
    MsgHeader h;
    // Reads with the path that was handed back, which shows that 8.MSG finds the file 8.msg on a
    // host that tells the cases apart.
    ASSERT_EQ(ReadMsgHeader(w.Path, h), HeaderRead::Ok);
    EXPECT_EQ(FieldText(h.Subject), "C:\\X.REP");
    EXPECT_EQ(h.Attribute, 0x0191);
    EXPECT_TRUE(IsOutboundGameAttach(h));
    const std::string bytes = ReadFile(folder_ / "8.msg");
    EXPECT_EQ(bytes.substr(144, 3).size(), 3u);
    EXPECT_NE(bytes.find("\x01MSGID: 1:2/1 "), std::string::npos);
    // FLAGS KFS and its CR LF are 11 bytes, so they must be the very last of the file.
    EXPECT_EQ(bytes.substr(bytes.size() - 11), "FLAGS KFS\r\n");
}

TEST_F(NetmailFolderTest, WrittenFileIsTheMessageByteForByte) {
    // The clock fixed at 09:05:07 on 3 January 1993 (day 3): the file holds
    // exactly the header and kludges for that moment, with a serial of 3,
    // 3CF (975) and four letters.
    dos::DateTime when = Moment(1993, 1, 3, 9, 5, 7);
    // WriteNetmail takes no time argument; it stamps the message from the DOS clock, which is why
    // the clock is fixed here.
    dos::SetClockForTest(when);
    Netmail().PidText = "ZAV Pack v1.00";
    Netmail().MarkSubject = true;
    const NetmailWritten w =
        WriteNetmail("A Remote Solar System", "ZAV Pack v1.00", "C:\\ZAV\\PKTAB123.ZAV",
                     Address{2, 3, 4, 5}, Address{1, 2, 1}, MsgPriority::Hold, MsgKind::FileAttach,
                     MsgFileFlag::TruncateSent, true, false);
    // The clock runs again before the first ASSERT, because a failed ASSERT leaves the test at
    // once and would pass the fixed time on to later tests.
    dos::SetClockForTest(std::nullopt);
    ASSERT_FALSE(w.Failed);
    const std::string bytes = ReadFile(folder_ / "2.msg");
    const size_t at = bytes.find("\x01MSGID: 1:2/1 ");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 14 bytes long: the \x01, MSGID: with its space, and 1:2/1 with its
    // space. The serial's eight characters start right after it.
    const std::string serial = bytes.substr(at + 14, 8);
    EXPECT_EQ(serial.substr(0, 4), "33cf");
    // With the real serial put in, the message can be built again in memory, and the file must
    // match it from the first byte to the last.
    EXPECT_EQ(bytes, BuildNetmail("A Remote Solar System", "ZAV Pack v1.00", "C:\\ZAV\\PKTAB123.ZAV",
                                  Address{2, 3, 4, 5}, Address{1, 2, 1}, MsgPriority::Hold,
                                  MsgKind::FileAttach, MsgFileFlag::TruncateSent, true, false, when,
                                  serial));
    EXPECT_EQ(bytes.substr(72, 21), std::string("#C:\\ZAV\\PKTAB123.ZAV") + '\0');
    EXPECT_EQ(bytes.substr(144, 20), std::string("03 Jan 93  09:05:07") + '\0');
    EXPECT_EQ(bytes.substr(186, 2), Word(0x0391));
    // The origin has no point, so TOPT stands without FMPT.
    EXPECT_EQ(bytes.substr(190), "\x01INTL 2:3/4 1:2/1\r\n\x01TOPT 5\r\n\x01MSGID: 1:2/1 " + serial +
                                     "\r\n\x01PID: ZAV Pack v1.00\r\n\x01" "FLAGS DIR TFS\r\n");
}

TEST_F(NetmailFolderTest, WriteNeverReplacesAnExistingMessage) {
    // 32768 is no signed 16-bit number, so the highest is 32767; the next
    // name is taken and must survive.
    Put("32767.msg");
    Put("32768.msg", "keep me");
    const NetmailWritten w =
        WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Hold,
                     MsgKind::Plain, MsgFileFlag::None, false, false);
    ASSERT_FALSE(w.Failed);
    // 32767 + 1 is taken, so the writer goes one further. The check on the content below shows
    // that the old message was not written over.
    EXPECT_EQ(w.Path, Netmail().NetmailPath + "32769.MSG");
    EXPECT_EQ(ReadFile(folder_ / "32768.msg"), "keep me");
    EXPECT_TRUE(fs::exists(folder_ / "32769.msg"));
}

// Past 32,767 the DOS numbering's highest is not the folder's: a new
// message goes above every number in use, never into a gap below messages
// that are there (a tosser's high-water mark would pass over it). Only at
// the top of the 16-bit range are the gaps used.
TEST_F(NetmailFolderTest, PastTheSignedRangeNumbersGoAboveEveryMessage) {
    // In the first and last case the number after 32767 is taken, so the writer goes above the
    // highest in use: 32770 gives 32771. In the second the highest signed number is 100 and 101 is
    // free, so it is used although 40000 exists. In the third 65535 is in use and nothing lies
    // above it, so the first gap after 32768 is filled.
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> written;  // two messages in a row
    } cases[] = {
        {{"32767.msg", "32768.msg", "32770.msg"}, {"32771.MSG", "32772.MSG"}},
        {{"100.msg", "32768.msg", "40000.msg"}, {"101.MSG", "102.MSG"}},
        {{"32767.msg", "32768.msg", "65535.msg"}, {"32769.MSG", "32770.MSG"}},
        {{"32767.msg", "32768.MSG", "50000.Msg"}, {"50001.MSG", "50002.MSG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.back());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Each file holds its own name, so the comparison at the end shows both a lost message and
        // one that was written over.
        for (const std::string& f : c.files) Put(f, "keep " + f);
        for (const std::string& expected : c.written) {
            const NetmailWritten w = WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1},
                                                  MsgPriority::Hold, MsgKind::Plain, MsgFileFlag::None, false, false);
            ASSERT_FALSE(w.Failed);
            EXPECT_EQ(w.Path, Netmail().NetmailPath + expected);
        }
        for (const std::string& f : c.files) EXPECT_EQ(ReadFile(folder_ / f), "keep " + f);
    }
}

// Many messages in one run: each takes the next number.
TEST_F(NetmailFolderTest, ManyMessagesCountUp) {
    for (int i = 2; i < 40; ++i) {
        const NetmailWritten w = WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal,
                                              MsgKind::Plain, MsgFileFlag::None, false, false);
        EXPECT_EQ(w.Path, Netmail().NetmailPath + std::to_string(i) + ".MSG");
    }
    // The numbers 2 to 39 make 38 files, so no message was lost and no temporary file remains.
    EXPECT_EQ(testsupport::ListDir(folder_).size(), 38u);
}

// The folder is read at the first message of a run; after that the
// numbers count up, past messages the run deleted, and the folder is read
// again when another program wrote into it.
TEST_F(NetmailFolderTest, ARunCountsUpAndSeesWhatOthersWrite) {
    auto write = [] {
        return WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal, MsgKind::Plain,
                            MsgFileFlag::None, false, false)
            .Path;
    };
    const std::string dir = Netmail().NetmailPath;
    EXPECT_EQ(write(), dir + "2.MSG");
    EXPECT_EQ(write(), dir + "3.MSG");
    ASSERT_EQ(dos::DeleteFile(dir + "3.MSG"), 0);
    ASSERT_EQ(dos::DeleteFile(dir + "2.MSG"), 0);
    // The folder is empty again, yet the number is 4 and not 2: within a run a number is not given
    // out twice, even after its message is gone.
    EXPECT_EQ(write(), dir + "4.MSG");
    // Written past the netmail module, as another program would do it. The next number follows 20
    // instead of the 4 just used.
    Put("20.msg");
    EXPECT_EQ(write(), dir + "21.MSG");
    EXPECT_EQ(write(), dir + "22.MSG");
    EXPECT_EQ(testsupport::ListDir(folder_), (std::vector<std::string>{"20.msg", "21.msg", "22.msg", "4.msg"}));
}

TEST_F(NetmailFolderTest, MissingFolderFailsAndWritesNothing) {
    // Three ways to have no folder: no path set, a path whose folder does not exist, and a drive
    // that is not in the table.
    for (const std::string& path : {std::string(), DosDir(dir_.path() / "nowhere"),
                                    std::string("Q:\\NET\\")}) {
        Netmail().NetmailPath = path;
        const NetmailWritten w =
            WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal,
                         MsgKind::Plain, MsgFileFlag::None, false, false);
        EXPECT_TRUE(w.Failed) << path;
    }
    // A failed write must not fall back to another place, and the line after it shows that the
    // missing folder is not created either.
    EXPECT_TRUE(testsupport::ListDir(folder_).empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
}

TEST_F(NetmailFolderTest, WritesWithoutSyncToo) {
    // The tests above write with the fixture's setting on; turned off, the message must still
    // reach its place under the same name.
    Netmail().SyncNetmail = false;
    const NetmailWritten w =
        WriteNetmail("To", "ZAV", "S", Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Normal,
                     MsgKind::Plain, MsgFileFlag::None, false, false);
    ASSERT_FALSE(w.Failed);
    EXPECT_TRUE(fs::exists(folder_ / "2.msg"));
}

TEST_F(NetmailFolderTest, BadMessageFilesAreReportedNotRead) {
    Put("1.msg", std::string(189, 'x'));           // one byte short
    Put("2.msg", "");                              // empty
    fs::create_directories(folder_ / "3.msg");     // a directory named like a message
    std::string binary(190, '\0');
    // The values run from 255 down to 255 - 189 = 66, so no field has a zero byte and each text is
    // ended by its width alone.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(255 - i);
    // The 10,000 bytes after the header stand for a long message text, which must not disturb the
    // reading of the header.
    Put("4.msg", binary + std::string(10000, '\xFF'));
    MsgHeader h;
    EXPECT_EQ(ReadMsgHeader(Netmail().NetmailPath + "1.MSG", h), HeaderRead::ReadFailed);
    EXPECT_EQ(ReadMsgHeader(Netmail().NetmailPath + "2.MSG", h), HeaderRead::ReadFailed);
    // Which of the two failures a directory gives is left open; it only must not count as a
    // message.
    EXPECT_NE(ReadMsgHeader(Netmail().NetmailPath + "3.MSG", h), HeaderRead::Ok);
    EXPECT_EQ(ReadMsgHeader(Netmail().NetmailPath + "5.MSG", h), HeaderRead::OpenFailed);
    ASSERT_EQ(ReadMsgHeader(Netmail().NetmailPath + "4.MSG", h), HeaderRead::Ok);
    EXPECT_EQ(FieldText(h.FromUser).size(), 35u);  // no zero byte in the field
    EXPECT_EQ(FieldText(h.Subject).size(), 71u);
    // The last word lies at bytes 188 and 189, which hold 67 and 66. Low byte first, that is
    // 0x4243.
    EXPECT_EQ(h.NextReply, (uint16_t)((255 - 188) | ((255 - 189) << 8)));
}

// Many headers read at once (on threads where there are processors) are
// those the one-at-a-time read gives, each in its file's place.
TEST_F(NetmailFolderTest, ManyHeadersReadAtOnceComeInTheirOrder) {
    std::vector<std::string> files;
    for (int i = 1; i <= 400; ++i) {
        const std::string name = std::to_string(i) + ".msg";
        files.push_back(Netmail().NetmailPath + name);
        // The path is already in the list, so a missing file keeps its place in the results. This
        // comes before the shortening below, so 35, a multiple of 7 and of 5, is missing and not
        // short.
        if (i % 7 == 0) continue;  // missing
        MsgHeader h{};
        // The number of the file is stored in its header, so a result put in the wrong place shows
        // below.
        h.DestNode = static_cast<uint16_t>(i);
        const MsgHeaderBytes bytes = SerializeMsgHeader(h);
        std::string data(bytes.begin(), bytes.end());
        if (i % 5 == 0) data.pop_back();  // one byte short
        Put(name, data);
    }
    std::vector<MsgHeaderRead> reads;
    ReadMsgHeaders(files, reads);
    // Has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(reads.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        MsgHeader one{};
        EXPECT_EQ(reads[i].Result, ReadMsgHeader(files[i], one));
        const int n = static_cast<int>(i) + 1;
        // The test for 7 stands first, as in the loop that wrote the files, so 35 is expected to
        // fail at opening.
        EXPECT_EQ(reads[i].Result, n % 7 == 0   ? HeaderRead::OpenFailed
                                   : n % 5 == 0 ? HeaderRead::ReadFailed
                                                : HeaderRead::Ok);
        // The header is compared only after a good read; for a failed one nothing is expected of
        // its content.
        if (reads[i].Result == HeaderRead::Ok) {
            EXPECT_EQ(reads[i].Header.DestNode, n);
        }
    }
}

}  // namespace
