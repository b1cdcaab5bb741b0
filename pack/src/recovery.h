// Putting packets right after an archive update that was cut short (a
// crash, a power failure, a killed process).
//
// The archive writer updates X.ZAV through two temporaries beside it: it
// renames X.ZAV to X.)1( (the old archive), writes the new archive as X.)2(
// and, once that is complete on disk, renames X.)2( to X.ZAV and deletes
// X.)1(. So after an interruption:
//   - X.)1( without X.ZAV: the update had not been committed; X.)1( is the
//     archive as it was and goes back into place, X.)2( is deleted;
//   - X.)1( beside X.ZAV: the commit was done; X.)1( is deleted.
#pragma once
#include <string>

namespace zav::pack {

enum class Recovery { Nothing, RolledBack, Completed };

// Puts one archive right (path with its extension, e.g. C:\R\PKTABCDE.ZAV).
Recovery RecoverArchive(const std::string& archivePath);

// Puts right every packet (PKT*.ZAV) of a directory (ending in "\") whose
// update temporaries are there; a packet put back is reported in one line.
void RecoverPacketDirectory(const std::string& dir);

}  // namespace zav::pack
