/*
 * Reduces message subjects and found file names to one upper-case 8.3 form, so that plain string
 * equality decides whether a file is still attached. Add and Contains both go through ShortName
 * and must keep using the same rule.
 */
#include "pending.h"

#include <algorithm>

#include "zav/text.h"

namespace zav::clean {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::string ShortName(std::string_view name) {
    std::string upper = UpperText(name);
    std::string_view all(upper);
    size_t dot = all.rfind('.');
    std::string_view base = dot == std::string_view::npos ? all : all.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : all.substr(dot);
    std::string result(base.substr(0, 8));
    result += ext.substr(0, 4);  // the dot and three characters
    return result;
}

std::string AttachmentName(std::string_view subject) {
    std::string path = SqueezeText(UpperText(subject));
    if (!path.empty() && path.front() == '^') path.erase(0, 1);
    auto last = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    std::string_view tail(path);
    // The distance from last to rend() counts the separator too: 8 for "C:\GAME\A.REP". Without a
    // separator it is 0 and the whole text stays.
    tail.remove_prefix(static_cast<size_t>(path.rend() - last));
    return ShortName(tail);
}

void PendingAttachments::Add(std::string name) {
    if (!name.empty()) names_.push_back(ShortName(name));
}

bool PendingAttachments::Contains(std::string_view fileName) const {
    std::string wanted = ShortName(fileName);
    return std::find(names_.begin(), names_.end(), wanted) != names_.end();
}

}  // namespace zav::clean
