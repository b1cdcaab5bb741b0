#include "packet_name.h"

#include <random>

#include "zav/netmail.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

std::mt19937& Random() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

char RandomFrom(const char* chars, int count) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    return chars[pick(Random())];
}

bool IsFree(const std::string& dir, const std::string& name, const std::set<std::string>& taken) {
    const std::string file = "PKT" + name;
    if (taken.count(file + ".ZAV") != 0) return false;
    for (const char* ext : {".ZAV", ".)1(", ".)2("}) {
        if (zav::FileExists(dir + file + ext)) return false;
    }
    return true;
}

}  // namespace

std::string PacketName() {
    static int counter = 1;
    std::string s = zav::MsgIdSerial();
    ++counter;
    s.erase(0, 3);
    if (counter <= 5) s[static_cast<size_t>(counter - 1)] = RandomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26);
    return zav::UpperText(s);
}

std::string NewPacketPath(const std::string& dir, const std::set<std::string>& taken) {
    std::string name = PacketName();
    // Any five letters and digits will do when the serial's name is in use
    // (several packets in one second, or an old packet of the same name).
    constexpr const char* kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int attempt = 0; attempt < 100000; ++attempt) {
        if (IsFree(dir, name, taken)) return dir + "PKT" + name + ".ZAV";
        for (char& c : name) c = RandomFrom(kChars, 36);
    }
    return "";
}

}  // namespace zav::pack
