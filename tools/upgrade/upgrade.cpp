#include "upgrade.h"

#include <string>

#include "configrecord.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/hints.h"
#include "dos/replace.h"
#include "dos/screen.h"
#include "zav/text.h"

namespace zav::upgrade {

namespace {

const char* const kConfigName = "CONFIG.ZAV";
// The new record is written beside the old file first and takes its place
// only when it is complete on disk, so a failure leaves the old values.
const char* const kTempName = "CONFIG.$$$";

void Say(const std::string& line = "") { dos::ConWriteLine(line); }

int Fail(const std::string& line) {
    Say(line);
    return 1;
}

// Reads the old record; the file's length tells whether it is still old.
int ReadOldRecord(OldRecord& old, uint32_t& size) {
    dos::File f;
    if (f.Open(kConfigName) != 0) return Fail("ERROR: Could not open CONFIG.ZAV");
    if (f.Size(size) != 0 || f.ReadExact(old.data(), old.size()) != 0) {
        f.Close();
        return Fail("ERROR: Could not read CONFIG.ZAV");
    }
    if (f.Close() != 0) return Fail("ERROR: Could not close CONFIG.ZAV");
    return 0;
}

int WriteNewRecord(const NewRecord& rec) {
    dos::File out;
    if (out.Create(kTempName) != 0) return Fail("ERROR: Could not rewrite CONFIG.ZAV");
    bool written = out.Write(rec.data(), rec.size()) == 0 && out.Flush() == 0;
    written = out.Close() == 0 && written;
    if (written) written = dos::ReplaceFile(kTempName, kConfigName) == 0;
    if (!written) {
        dos::DeleteFile(kTempName);
        return Fail("ERROR: Could not write new CONFIG.ZAV");
    }
    return 0;
}

}  // namespace

int UpgradeConfigFile() {
    dos::ClrScr();
    Say();
    Say("ZAV Upgrade Utility v0.04 to v0.05x and higher.");
    Say();

    if (!FileExists(kConfigName)) {
        dos::HintMissingGameFile(kConfigName);
        Say("ERROR: CONFIG.ZAV file is not in the current directory. Please run");
        Say("       this conversion utility from the ZAV directory.");
        return 1;
    }
    OldRecord old{};
    uint32_t size = 0;
    if (int rc = ReadOldRecord(old, size)) return rc;
    // A file of the new length has been converted already: taking its first
    // eight bytes again would throw away everything the game keeps behind.
    if (size == kNewRecordSize) return Fail("ERROR: CONFIG.ZAV is already in the new format.");
    if (int rc = WriteNewRecord(UpgradeRecord(old))) return rc;

    Say();
    Say("\xFE Conversion complete. ");
    Say();
    return 0;
}

}  // namespace zav::upgrade
