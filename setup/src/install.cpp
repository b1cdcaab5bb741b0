// The installation dialog: every setting of ZAV.CFG asked in the file's
// order, starting from the value in the file (or the built-in default), and
// the whole file written anew when the sysop confirms.
#include <climits>
#include <initializer_list>
#include <optional>
#include <string>

#include "dialogs.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/gameconfig.h"
#include "zav/io/windows.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

using Prompt = std::initializer_list<const char*>;

void SayLines(Prompt lines) {
    for (const char* line : lines) SayLine(line);
}

std::string Field(const std::string& initial, uint8_t maxLen) {
    return EditField(" ", 7, 0, 15, 1, initial, maxLen, 176);
}

std::string YesNo(const std::string& current) {
    const char letter = current.empty() ? 'Y' : current[0];
    return AskYesNo(letter) == 'N' ? "No" : "Yes";
}

struct NumberRule {
    int32_t low;
    int32_t high;
    const char* refusal;  // the range message, or none
};

// Asks until the answer is a number within the rule; answers the text as
// typed. A reply that is no number is always refused (it would reach the
// game as the setting); the range message follows where 0 is outside the
// range, as it does for a typed 0.
std::string AskNumber(Prompt prompt, const std::string& current, uint8_t maxLen, NumberRule rule) {
    for (;;) {
        SayLines(prompt);
        const std::string answer = Field(current, maxLen);
        int32_t value = 0;
        const bool isNumber = ParseNumber(answer, value);
        if (!isNumber) {
            SayLine(" Sorry, that MUST be a number.");
            value = 0;
        }
        const bool inRange = value >= rule.low && value <= rule.high;
        if (!inRange && rule.refusal != nullptr) SayLine(rule.refusal);
        if (isNumber && inRange) return answer;
    }
}

// Asks for a directory until it exists or the sysop keeps it anyway. The
// answer comes back in the normalised form; an empty answer is accepted as
// it stands, or, where 'emptyEnds', answers none: the dialog ends.
std::optional<std::string> AskDirectory(Prompt prompt, const std::string& current, bool emptyEnds) {
    for (;;) {
        SayLines(prompt);
        std::string path = Field(current, 60);
        if (path.empty()) {
            if (emptyEnds) return std::nullopt;
            return path;
        }
        if (CheckPath(path)) return path;
        SayLine(" Warning: the directory " + path + " does not exist.");
        Say(" [U]se it any way, [R]e-Enter. [u/R] : ");
        const io::Key key = NextKey();
        const uint8_t upper = UpCaseChar(key.ch);
        if (upper != 0) Say(std::string(1, static_cast<char>(upper)));
        SayLine();
        SayLine();
        if (upper == 'U') return path;
    }
}

struct Mailer {
    char key;
    const char* shown;
    const char* stored;
};
constexpr Mailer kMailers[] = {
    {'F', "Front Door", "FrontDoor"},
    {'D', "D'Bridge", "D'Bridge"},
    {'B', "Binkley", "Binkley"},
    {'O', "Other", "Other"},
};

std::string AskMailer() {
    SayLine();
    Say(" Mailer type [F]ront Door, [D]'Bridge, [B]inkley, [O]ther: ");
    for (;;) {
        const uint8_t upper = UpCaseChar(NextKey().ch);
        for (const Mailer& m : kMailers) {
            if (upper == static_cast<uint8_t>(m.key)) {
                SayLine(m.shown);
                return m.stored;
            }
        }
    }
}

// The questions; false when an empty game or routed-files directory ends
// the dialog.
bool AskEverything(const GameConfig& current, GameConfig& answers) {
    // Line 1 is not asked for: it is written back as it was read.
    answers.Reserved = current.Reserved;

    SayLine(" Your Net/Node Address (xxx:xxx/xxx) (Blank if none): ");
    answers.OwnAddress = Field(current.OwnAddress, 20);

    const auto gameDir = AskDirectory({" The Path to ZAV (eg. C:\\ZAV\\): "}, current.GameDir, true);
    if (!gameDir) return false;
    answers.GameDir = *gameDir;

    if (!answers.OwnAddress.empty()) {
        answers.NetmailDir =
            *AskDirectory({" The Path to your NETMAIL messages (eg. C:\\NETMAIL\\): "}, current.NetmailDir, false);
        answers.InboundDir = *AskDirectory({" The Path to your INBOUND files directory (eg. C:\\FILES\\): "},
                                           current.InboundDir, false);
        SayLine(" A three character code specific to your BBS: ");
        answers.BbsCode = UpperText(Field(current.BbsCode, 3));
        SayLine(" Check for duplicate users on multipule BBS's [Yes/No]: ");
        answers.DupeCheck = YesNo(current.DupeCheck);
    } else {
        answers.NetmailDir.clear();
        answers.InboundDir.clear();
        answers.BbsCode.clear();
        answers.DupeCheck = "No";
    }

    answers.TurnsPerDay =
        AskNumber({" How many turns should players have per day? : "}, current.TurnsPerDay, 2, {1, INT32_MAX, nullptr});
    answers.SpyOpsPerDay = AskNumber({" How many spy operations should players have per day? : "},
                                     current.SpyOpsPerDay, 2, {1, INT32_MAX, nullptr});
    answers.ProtectionTurns = AskNumber({" How many turns of protection should new players have? : "},
                                        current.ProtectionTurns, 2, {1, INT32_MAX, nullptr});
    answers.EffectsLevel = AskNumber(
        {" What level of special effects do you want: ", "   1- All Effects", "   2- One Effect",
         "   3- No Effects", "", " Remember if you wish to configure specific effects you can ",
         " create the file PAUSE.CFG, see the Docs for details.", ""},
        current.EffectsLevel, 1, {1, 3, " Effect levels must be 1,2 or 3."});

    SayLine(" Can users enter the Casino? [Yes/No]: ");
    answers.CasinoAllowed = YesNo(current.CasinoAllowed);

    answers.GraphicsPrompt = AskNumber(
        {" What level of graphics prompting do you want: ",
         "   0- No Prompting, everthing is read from the DORINFO file.",
         "   1- Ask user if they would like ANSI", "   2- Ask user if they would like AVATAR",
         "   3- Ask user if they would like ANSI and AVATAR", "", " Please read the docs for details. ", ""},
        current.GraphicsPrompt, 1, {0, 3, " Graphics Prompting levels must be 0,1,2 or 3."});

    SayLine(" Should ZAV provide mutli-node checking? [Yes/No]: ");
    answers.MultiNodeCheck = YesNo(current.MultiNodeCheck);
    SayLine(" Should ZAV fill the fossil buffer? [Yes/No]: ");
    answers.FillFossilBuffer = YesNo(current.FillFossilBuffer);

    answers.InterestRate = AskNumber({" What interest rate would you like the ZAV bank to have?"},
                                     current.InterestRate, 2, {1, 90, " The interest rate must be between 1 and 90."});
    answers.TimeLimit =
        AskNumber({" What is the maximum time a user can spend in ZAV (per login)?"}, current.TimeLimit, 5,
                  {5, 10000, " The time limit must be between 5 and 10000."});

    const std::string routeStart = current.RouteDir.empty() ? current.GameDir : current.RouteDir;
    const auto routeDir = AskDirectory(
        {" Enter the Path to ZAV Routed Files Storage Directory: ", " (eg. C:\\ZAV\\ROUTE): "}, routeStart, true);
    if (!routeDir) return false;
    answers.RouteDir = *routeDir;

    SayLines({" Should ZAV always use the INTL kludge in netmail", " messages? [Yes/No]: "});
    answers.UseIntl = YesNo(current.UseIntl);
    SayLines({" Should ZAV always use the Direct flag in netmail", " messages? [Yes/No]: ",
              " This flag should be always used, unless you plan on using your",
              " mailers routing opiton, instead of ZAV's.  However, using your",
              " mailer to route files for you may result in higher phone bills",
              " if someone takes advantage of your setup.  It is recomended that",
              " you use ZAV's built in routing option.  Please read the", " documentation for more information."});
    answers.UseDirect = YesNo(current.UseDirect);

    answers.MailerType = AskMailer();

    SayLine(" Should local attacks be allowed? [Yes/No]: ");
    answers.LocalAttacks = YesNo(current.LocalAttacks);

    answers.PlanetsPerDay = AskNumber({" How many planets should people be able to buy per day?"},
                                      current.PlanetsPerDay, 3, {1, 999, " This must be between 1 and 999."});
    answers.ImmortalScore = AskNumber({" What score should a user have to be declaired imortal?"},
                                      current.ImmortalScore, 10, {0, INT32_MAX, " This can not be a negative number."});
    return true;
}

}  // namespace

void InstallDialog() {
    GameConfig current;
    LoadGameConfig(current);
    GameConfig answers = current;

    io::OpenWindow(5, 5, 75, 17, " Installing ZAV  ", 9, 9);
    SetColours(7, 0);
    ClearWindow();
    SayLine();
    if (!AskEverything(current, answers)) {
        io::CloseWindow();
        return;
    }
    SayLine();
    Say(" Save This Setup? : ");
    WriteLock lock;
    if (AskYesNo('Y') != 'N' && lock.Take()) {
        if (const int rc = SaveGameConfig(answers); rc != 0) {
            // The old file is still in place; the sysop must know that the
            // answers were not kept.
            SayLine(" ERROR: ZAV.CFG could not be written (DOS error " + std::to_string(rc) +
                    "), it is unchanged.");
            Say("   [Press Any Key]");
            WaitAnyKey();
        }
    }
    ClearToEndOfLine();
    io::CloseWindow();
}

}  // namespace zav::setup
