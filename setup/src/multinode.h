// MNODE.CTL: the multi-node settings, three lines (the game directory, the
// BBS package's main directory, the package). Its presence turns the
// game's multi-node operation on.
#pragma once
#include <string>

namespace zav::setup {

constexpr const char* kMultiNodeFile = "MNODE.CTL";

struct MultiNodeSettings {
    std::string GameDir;
    std::string BbsDir;
    std::string Package;  // SuperBBS, RemoteAccess, QuickBBS or Other
};

// The package choices in toggle order, 1..5; 5 is "Not Multi-Node".
const char* PackageShown(int choice);    // padded to 14 characters
const char* PackageStored(int choice);   // line 3; null for choice 5
// The choice the third line of the file preselects (its first letter in
// either case); 5 without a file or for anything else.
int PreselectedPackage();
// The choice a letter jumps to (S R Q O N, either case), 0 for none.
int PackageForLetter(char letter);

// Replaces MNODE.CTL whole; a write error ends the program with the
// run-time error report, leaving the old file.
void WriteMultiNode(const MultiNodeSettings& settings);

}  // namespace zav::setup
