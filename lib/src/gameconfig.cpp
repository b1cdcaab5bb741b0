#include "zav/gameconfig.h"

#include <stdexcept>

#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/hints.h"
#include "dos/replace.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "zav/text.h"

namespace zav {

namespace {

// Ends a command-line tool with one of its configuration messages.
[[noreturn]] void FailWith(const std::string& message) {
    dos::StdWriteLine(NoticeText(message));
    dos::Halt(1);
}

const char* const kCouldNotOpen = "ERROR: Could not open ZAV.CFG.";
const char* const kCouldNotRead = "ERROR: Could not read ZAV.CFG";
const char* const kBadNetmail = "ERROR: Invalid netmail path specified in ZAV.CFG.";

}  // namespace

std::string& GameConfig::Line(int n) {
    return const_cast<std::string&>(static_cast<const GameConfig&>(*this).Line(n));
}

const std::string& GameConfig::Line(int n) const {
    switch (n) {
        case 1: return Reserved;
        case 2: return OwnAddress;
        case 3: return GameDir;
        case 4: return NetmailDir;
        case 5: return InboundDir;
        case 6: return BbsCode;
        case 7: return DupeCheck;
        case 8: return TurnsPerDay;
        case 9: return SpyOpsPerDay;
        case 10: return ProtectionTurns;
        case 11: return EffectsLevel;
        case 12: return CasinoAllowed;
        case 13: return GraphicsPrompt;
        case 14: return MultiNodeCheck;
        case 15: return FillFossilBuffer;
        case 16: return InterestRate;
        case 17: return TimeLimit;
        case 18: return RouteDir;
        case 19: return UseIntl;
        case 20: return UseDirect;
        case 21: return MailerType;
        case 22: return LocalAttacks;
        case 23: return PlanetsPerDay;
        case 24: return ImmortalScore;
        default: throw std::out_of_range("ZAV.CFG has lines 1 to 24");
    }
}

GameConfig DefaultGameConfig() {
    GameConfig c;
    c.DupeCheck = "No";
    c.TurnsPerDay = "5";
    c.SpyOpsPerDay = "10";
    c.ProtectionTurns = "10";
    c.EffectsLevel = "3";
    c.CasinoAllowed = "Yes";
    c.GraphicsPrompt = "0";
    c.MultiNodeCheck = "No";
    c.FillFossilBuffer = "Yes";
    c.InterestRate = "1";
    c.TimeLimit = "10000";
    c.UseIntl = "Yes";
    c.UseDirect = "Yes";
    c.MailerType = "Other";
    c.LocalAttacks = "Yes";
    c.PlanetsPerDay = "200";
    c.ImmortalScore = "5000000";
    return c;
}

bool IsYes(std::string_view line) { return line.empty() || (line[0] != 'N' && line[0] != 'n'); }

bool LoadGameConfig(GameConfig& config) {
    config = DefaultGameConfig();
    if (!FileExists(kGameConfigFile)) return false;
    dos::TextFile file;
    dos::CheckIo(file.Reset(kGameConfigFile));
    for (int n = 1; n <= kGameConfigLines && !file.Eof(); ++n) {
        std::string line;
        dos::CheckIo(file.ReadLine(line));
        config.Line(n) = line;
    }
    file.Close();
    return true;
}

int SaveGameConfig(const GameConfig& config) {
    // A read-only ZAV.CFG (or a directory of that name) is refused, as
    // rewriting it in place would be.
    uint8_t attr = 0;
    if (dos::GetFileAttr(kGameConfigFile, attr) == 0 && (attr & (dos::kReadOnly | dos::kDirectory)) != 0)
        return dos::kAccessDenied;
    // The lines go to ZAV.$$$ and take the place of ZAV.CFG only when they
    // are all on the disk: a disk that fills meanwhile leaves the old
    // configuration as it was.
    dos::TextFile file;
    if (int rc = file.Rewrite(kGameConfigTemp)) return rc;
    int first = 0;
    for (int n = 1; n <= kGameConfigLines; ++n) {
        const int rc = file.WriteLine(config.Line(n));
        if (first == 0) first = rc;
    }
    if (const int rc = file.Close(); first == 0) first = rc;
    if (first == 0) {
        dos::File written;
        first = written.Open(kGameConfigTemp, false);
        if (first == 0) first = written.Flush();
        if (const int rc = written.Close(); first == 0) first = rc;
    }
    if (first == 0) first = dos::ReplaceFile(kGameConfigTemp, kGameConfigFile);
    if (first != 0) EraseFile(kGameConfigTemp);
    return first;
}

bool ReadPackerConfig(PackerConfig& config, std::string& error) {
    config = PackerConfig{};
    dos::TextFile file;
    if (file.Reset(kGameConfigFile) != 0) {
        error = kCouldNotOpen;
        return false;
    }
    auto fail = [&](const char* message) {
        error = message;
        return false;
    };
    auto badPath = [&](int lineNumber, const std::string& path, const char* message) {
        dos::AddHint("ZAV.CFG line " + std::to_string(lineNumber) + ": " + dos::DescribeMissingDosPath(path));
        return fail(message);
    };

    // Lines 1 to 6 must be there: a file that ends before one of them is
    // cut short (or empty), and its missing lines would read as empty
    // paths, that is as the game directory.
    auto read = [&file](std::string& into) { return file.Eof() ? dos::kDiskReadError : file.ReadLine(into); };

    // Lines 1 and 2 are not needed; line 3 is the game directory, line 4
    // the netmail folder.
    std::string line, gameDir, netmailDir;
    if (read(line) || read(line) || read(gameDir) || read(netmailDir))
        return fail(kCouldNotRead);
    if (!CheckPath(gameDir)) return badPath(3, gameDir, "ERROR: Invalid game directory path specified in ZAV.CFG.");
    if (!CheckPath(netmailDir)) return badPath(4, netmailDir, kBadNetmail);
    config.NetmailDir = netmailDir;

    std::string inboundDir;
    if (read(inboundDir)) return fail(kCouldNotRead);
    if (!CheckPath(inboundDir))
        return badPath(5, inboundDir, "ERROR: Invalid inbound directory path specified in ZAV.CFG.");
    config.InboundDir = inboundDir;

    // Line 6, the BBS code, plays no part in the packet names.
    if (read(line)) return fail(kCouldNotRead);

    // Lines 7..20 as far as the file goes: line 18 takes the place of the
    // game directory as the packet directory, 19 and 20 are the flags.
    std::string kept = gameDir;
    int keptLine = 3;
    for (int n = 7; n <= 20 && !file.Eof(); ++n) {
        if (file.ReadLine(line)) return fail(kCouldNotRead);
        if (n == 18) {
            kept = line;
            keptLine = 18;
        }
        if (n == 19 && !IsYes(line)) config.UseIntl = false;
        if (n == 20 && !IsYes(line)) config.UseDirect = false;
    }
    if (!CheckPath(kept)) return badPath(keptLine, kept, "ERROR: Invalid route directory path specified in ZAV.CFG.");
    config.PacketDir = kept;
    file.Close();
    return true;
}

PackerConfig CheckGameConfig() {
    PackerConfig config;
    std::string error;
    if (!ReadPackerConfig(config, error)) FailWith(error);
    return config;
}

bool ReadNetmailConfig(std::vector<std::string>& lines, std::string& error, int& ioError) {
    lines.assign(4, "");
    error.clear();
    ioError = 0;
    {
        dos::TextFile file;
        if (file.Reset(kGameConfigFile) != 0) {
            error = kCouldNotOpen;
            return false;
        }
        for (auto& l : lines) {
            if ((ioError = file.ReadLine(l)) != 0) return false;
        }
        file.Close();
    }
    if (!CheckPath(lines[3])) {
        dos::AddHint("ZAV.CFG line 4: " + dos::DescribeMissingDosPath(lines[3]));
        error = kBadNetmail;
        return false;
    }
    return true;
}

std::vector<std::string> CheckNetmailConfig() {
    std::vector<std::string> lines;
    std::string error;
    int ioError = 0;
    if (!ReadNetmailConfig(lines, error, ioError)) {
        if (ioError != 0) dos::RunError(ioError);
        FailWith(error);
    }
    return lines;
}

}  // namespace zav
