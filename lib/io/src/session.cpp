#include "zav/io/session.h"

#include <algorithm>
#include <vector>

namespace zav::io {

namespace {

std::vector<void (*)()>& Resets() {
    static auto* resets = new std::vector<void (*)()>;
    return *resets;
}

}  // namespace

void EnrolSessionReset(void (*reset)()) {
    auto& r = Resets();
    if (reset && std::find(r.begin(), r.end(), reset) == r.end()) r.push_back(reset);
}

void ResetSessionRecords() {
    // A reset may enrol a record of its own on first use; index, not iterate.
    auto& r = Resets();
    for (size_t i = 0; i < r.size(); ++i) r[i]();
}

}  // namespace zav::io
