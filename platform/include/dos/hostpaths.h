// How file-attach subjects name the attached files.
//
// The programs name files by DOS paths (C:\ZAV\ROUTE\PKTABCDE.ZAV), which the
// game and DOS mailers understand. A mailer or tosser that runs on the host
// itself (CrashMail, binkd) opens the subject as a host path, so it needs the
// host's own spelling (/srv/bbs/zav/route/pktabcde.zav).
//
// Setting: the environment variable ZAV_ATTACH_PATHS. "host" (any case)
// makes the attach subjects that the programs write name the file by its
// absolute host path, exactly as spelt on the host; anything else, or no
// value, keeps DOS paths. Subjects read back are mapped onto the drive table,
// so a program finds the file whichever form it wrote.
#pragma once
#include <string>

namespace dos {

// Whether attach subjects are host paths (read from ZAV_ATTACH_PATHS once).
bool HostAttachPaths();
// Overrides the environment's setting for the rest of the run.
void SetHostAttachPaths(bool on);

// The text for an attach subject that names the file at dosPath: dosPath
// itself, or with host paths on, the host path of the file (of the name it
// will be created under when it does not exist yet). A path that cannot be
// resolved stays as it is.
std::string AttachSubjectPath(const std::string& dosPath);

// The DOS path of the file that an attach subject names. With host paths on,
// a subject that begins with "/" is a host path: it becomes a path on the
// drive whose host directory holds it (the longest match, letter case
// ignored, as subjects are upper-cased when read). Every other subject, and
// a host path below no drive, is a DOS path already and stays as it is.
std::string AttachedFilePath(const std::string& subject);

}  // namespace dos
