/*
 * Builds and writes the file-attach netmail that introduces this system to a newly linked one, and
 * tells the user how it went. SendConnectionNetmail loads the configuration, takes the write lock
 * and turns the result into messages; WriteConnectionNetmail does the work and reports a status
 * without printing. Addresses and subject are checked before the shared netmail settings are
 * touched, and those settings are changed only while the message is being written.
 */
#include "connection_netmail.h"

#include "dialogs.h"
#include "dos/hostpaths.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

// The number is read into 32 bits and checked before it is narrowed, so 65536 is refused instead
// of wrapping to 0.
std::optional<uint16_t> AddressPart(const std::string& text) {
    int32_t value = 0;
    if (!ParseNumber(text, value) || value < 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The netmail store's settings for this one message, put back afterwards.
class SettingsForConnection {
public:
    // The copy in the initialiser is made before the body changes the shared settings; the
    // destructor puts it back on every way out of the scope.
    explicit SettingsForConnection(const std::string& folder) : saved_(Netmail()) {
        Netmail().NetmailPath = folder;
        Netmail().PidText = kConnectionPid;
        Netmail().AlwaysIntl = true;
        Netmail().MarkSubject = false;
    }
    ~SettingsForConnection() { Netmail() = saved_; }
    SettingsForConnection(const SettingsForConnection&) = delete;
    SettingsForConnection& operator=(const SettingsForConnection&) = delete;

private:
    NetmailSettings saved_;
};

}  // namespace

std::optional<NetAddress> ParseNodeAddress(const std::string& text) {
    // Only the search is limited to 20 characters. Positions in head are also positions in text,
    // so the parts are cut from the full text: "1:234/56" has its colon at 1 and its slash at 5,
    // giving 1, 234 and 56.
    const std::string head = text.substr(0, 20);
    const size_t colon = head.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const size_t slash = head.find('/', colon + 1);
    if (slash == std::string::npos) return std::nullopt;
    const auto zone = AddressPart(text.substr(0, colon));
    const auto net = AddressPart(text.substr(colon + 1, slash - colon - 1));
    const auto node = AddressPart(text.substr(slash + 1));
    // This tests whether each part was parsed, not its value, so a zone, net or node of 0 is
    // accepted.
    if (!zone || !net || !node) return std::nullopt;
    NetAddress a;
    a.Zone = *zone;
    a.Net = *net;
    a.Node = *node;
    return a;
}

std::string ConnectionText(const std::string& address, const std::string& code) {
    return "The SysOp of " + address +
           " has configured your system to be connected with his/her ZAV game.  The three" +
           " character code you will need to configure for this system is: " + code +
           ".  You will need to send" + " a <Your Code>.REP file back to " + address +
           " in order to complete the installation.  The file" +
           " should be created in your ZAV directory the first time ZAV is run.  Remember to "
           "configure your three" +
           " letter code in your ZAV.CFG file.  You can use the utility ZAVSetup to help you if "
           "you wish. " +
           "Read the Documentation for more information." + " Thank you for playing ZAV.";
}

// Either letter case works. N has no case of its own: it gets normal priority from the default, as
// does any unknown letter.
ConnectionFlags ConnectionFlagsFor(char mailFlag) {
    switch (UpCaseChar(static_cast<uint8_t>(mailFlag))) {
        case 'C': return {MsgPriority::Crash, false};
        case 'H': return {MsgPriority::Hold, false};
        case 'I': return {MsgPriority::Crash, true};
        default: return {MsgPriority::Normal, false};
    }
}

ConnectionResult WriteConnectionNetmail(const GameConfig& config, const std::string& attachPath,
                                        const std::string& address, char mailFlag) {
    const auto destination = ParseNodeAddress(address);
    const auto origin = ParseNodeAddress(config.OwnAddress);
    if (!destination || !origin) return {ConnectionSent::BadAddress, ""};

    // A subject cut to fit would name another file than the one meant.
    const std::string subject = dos::AttachSubjectPath(attachPath);
    // The limit applies to the converted path, not to attachPath; 70 characters pass and 71 are
    // refused.
    if (subject.size() > 70) return {ConnectionSent::SubjectTooLong, ""};

    // CheckPath works on a copy, so config.NetmailDir keeps the text that SendConnectionNetmail
    // shows on failure. Its answer is not used here; a failed write is reported through
    // written.Failed.
    std::string folder = config.NetmailDir;
    CheckPath(folder);
    // Needs a name: an unnamed temporary would restore the old settings at the end of this line,
    // before the message is written.
    const SettingsForConnection settings(folder);
    const ConnectionFlags flags = ConnectionFlagsFor(mailFlag);
    const NetmailWritten written = WriteNetmailWithText(
        kConnectionTo, kConnectionFrom, subject, *destination, *origin, flags.Priority,
        MsgKind::FileAttach, MsgFileFlag::None, true, flags.Immediate,
        ConnectionText(config.OwnAddress, config.BbsCode));
    if (written.Failed) return {ConnectionSent::NoNetmailFolder, ""};
    return {ConnectionSent::Written, written.Path};
}

void SendConnectionNetmail(const std::string& attachPath, const std::string& address, char mailFlag) {
    GameConfig config;
    LoadGameConfig(config);
    WriteLock lock;
    // Without the lock nothing is written and no result is reported from here. Once taken, the
    // lock object lives until the function returns, after the message is written.
    if (!lock.Take()) return;
    const ConnectionResult r = WriteConnectionNetmail(config, attachPath, address, mailFlag);
    switch (r.Status) {
        case ConnectionSent::Written:
            SayLine(" Message written and File attached. ");
            break;
        case ConnectionSent::BadAddress:
            SayLine(" Error!! The address of the BBS you are trying to contact");
            SayLine(" is not configured properly.");
            break;
        case ConnectionSent::NoNetmailFolder:
            SayLine(" ERROR: Netmail path not found.");
            SayLine(config.NetmailDir);
            break;
        case ConnectionSent::SubjectTooLong:
            SayLine(" ERROR: The path of the file to attach is too long for a netmail subject.");
            SayLine(" " + attachPath);
            break;
    }
}

}  // namespace zav::setup
