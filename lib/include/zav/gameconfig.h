// The game configuration ZAV.CFG: 24 text lines in the game directory, one
// setting per line in a fixed order, each ended by CR LF.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zav {

constexpr int kGameConfigLines = 24;
constexpr const char* kGameConfigFile = "ZAV.CFG";
constexpr const char* kGameConfigTemp = "ZAV.$$$";  // the new file while it is written

// The lines of ZAV.CFG as the programs hold them, line 1 first. Every field
// is the line's text as read (at most 255 characters).
struct GameConfig {
    std::string Reserved;          // 1: not used here, written back as read
    std::string OwnAddress;        // 2: zone:net/node, empty = no inter-BBS play
    std::string GameDir;           // 3
    std::string NetmailDir;        // 4
    std::string InboundDir;        // 5
    std::string BbsCode;           // 6: three characters
    std::string DupeCheck;         // 7: Yes/No
    std::string TurnsPerDay;       // 8
    std::string SpyOpsPerDay;      // 9
    std::string ProtectionTurns;   // 10
    std::string EffectsLevel;      // 11
    std::string CasinoAllowed;     // 12: Yes/No
    std::string GraphicsPrompt;    // 13
    std::string MultiNodeCheck;    // 14: Yes/No
    std::string FillFossilBuffer;  // 15: Yes/No
    std::string InterestRate;      // 16
    std::string TimeLimit;         // 17
    std::string RouteDir;          // 18
    std::string UseIntl;           // 19: Yes/No
    std::string UseDirect;         // 20: Yes/No
    std::string MailerType;        // 21: FrontDoor, D'Bridge, Binkley or Other
    std::string LocalAttacks;      // 22: Yes/No
    std::string PlanetsPerDay;     // 23
    std::string ImmortalScore;     // 24

    // Line n (1..24) of the file.
    std::string& Line(int n);
    const std::string& Line(int n) const;
};

// The values the setup offers when there is no ZAV.CFG yet.
GameConfig DefaultGameConfig();

// A yes/no line means "no" exactly when its first character is N or n;
// anything else, the empty line included, means yes.
bool IsYes(std::string_view line);

// Fills the defaults, then replaces them with the lines of ZAV.CFG in the
// current directory, in order, up to 24 lines (more are ignored). Returns
// whether a file was read. A file that exists but cannot be read ends the
// program with the run-time error report.
bool LoadGameConfig(GameConfig& config);

// Writes ZAV.CFG anew: exactly the 24 lines, each with CR LF. They are
// written to ZAV.$$$ first, which replaces ZAV.CFG once complete, so a
// failure leaves the old file. Answers the DOS error number of the first
// failure (0 when all went well); it never stops the program.
int SaveGameConfig(const GameConfig& config);

// What the packer keeps of ZAV.CFG: the three directories normalised by
// CheckPath and the two netmail flags.
struct PackerConfig {
    std::string NetmailDir;  // line 4
    std::string InboundDir;  // line 5
    std::string PacketDir;   // line 18, or line 3 when the file ends before it
    bool UseIntl = true;     // line 19
    bool UseDirect = true;   // line 20
};

// The packer's reading and checking of ZAV.CFG without ending the program:
// false with the message text (without the leading square) on the first
// failure.
bool ReadPackerConfig(PackerConfig& config, std::string& error);

// The packer's check: on failure it writes the message and ends the program
// with exit code 1.
PackerConfig CheckGameConfig();

// The clean-up tool's check: reads lines 1..4 (empty where the file is
// shorter), normalises line 4 with CheckPath and returns the four lines,
// line 1 first. On failure the message and exit code 1; a read error ends
// the program with the run-time error report.
std::vector<std::string> CheckNetmailConfig();

// The same without ending the program: false with either the message text
// (ioError 0) or the DOS error number of a failed read (ioError non-zero).
bool ReadNetmailConfig(std::vector<std::string>& lines, std::string& error, int& ioError);

}  // namespace zav
