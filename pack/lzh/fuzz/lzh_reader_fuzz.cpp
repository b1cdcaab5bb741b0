// libFuzzer target for the archive reader: the input is written as an
// archive file in a private directory, listed, extracted with and without
// stored paths, and updated with one file. Nothing may crash, hang, or
// appear outside the directory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/drives.h"
#include "zav/lzh.h"

namespace fs = std::filesystem;

namespace {

fs::path gRoot;
fs::path gWork;

void Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/lzhfuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    gRoot = tmpl;
    gWork = gRoot / "work";
    fs::create_directory(gWork);
    fs::current_path(gWork);
    // Drive C: is the private directory, so that no stored path can reach
    // anything beyond it; the check below sees whatever left "work".
    dos::LoadDriveTable("C=" + gRoot.string());
    std::atexit([] {
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(gRoot, ec);
    });
}

void WriteFile(const fs::path& p, const uint8_t* data, size_t size) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Removes everything the run made and checks that nothing escaped.
void CleanAndCheck() {
    for (auto& e : fs::directory_iterator(gRoot))
        if (e.path() != gWork) {
            std::fprintf(stderr, "written outside the extraction directory: %s\n", e.path().c_str());
            std::abort();
        }
    for (auto& e : fs::directory_iterator(gWork)) fs::remove_all(e.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gRoot.empty()) Setup();
    for (uint16_t options : {uint16_t{0}, zav::lzhRestorePaths}) {
        WriteFile(gWork / "fuzz.lzh", data, size);
        if (auto r = zav::OpenArchive("FUZZ.LZH")) {
            r->SetOption(options);
            r->Extract("*.*");
            r->TakeError();
            zav::LzhMemberList list;
            r->ListMembers(list, nullptr);
        }
        CleanAndCheck();
    }
    // Updating copies the old members; the archive either changes as asked
    // or stays byte for byte.
    WriteFile(gWork / "fuzz.lzh", data, size);
    WriteFile(gWork / "new.txt", reinterpret_cast<const uint8_t*>("new member"), 10);
    if (auto w = zav::OpenForUpdate("FUZZ.LZH")) {
        zav::FileSpecList files;
        files.AddName("NEW.TXT");
        w->AddFiles(files);
        if (w->TakeError() != 0) {
            std::ifstream f(gWork / "fuzz.lzh", std::ios::binary);
            std::string now((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (now.size() != size || (size && std::memcmp(now.data(), data, size) != 0)) {
                std::fprintf(stderr, "a failed update changed the archive\n");
                std::abort();
            }
        }
    }
    for (auto& e : fs::directory_iterator(gWork)) {
        auto n = e.path().filename().string();
        if (n != "fuzz.lzh" && n != "new.txt") {
            std::fprintf(stderr, "left behind: %s\n", n.c_str());
            std::abort();
        }
    }
    CleanAndCheck();
    return 0;
}
