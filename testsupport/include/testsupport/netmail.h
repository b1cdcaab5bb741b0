// A stored netmail message (*.MSG) as the game and other programs write
// it, for tests that lay out a netmail folder.
#pragma once
#include <cstdint>
#include <string>

namespace testsupport {

struct StoredMessage {
    std::string from;
    std::string to = "Zavorra";
    std::string subject;
    std::string dateTime = "04 Mar 24  22:00:00";
    uint16_t destZone = 1, destNet = 0, destNode = 0;
    uint16_t origZone = 1, origNet = 0, origNode = 0;
    uint16_t attribute = 0;
    std::string body;  // kludge lines and text behind the header

    // The 190-byte header (each text cut to its field, zero-terminated),
    // then the body.
    std::string Bytes() const;
};

}  // namespace testsupport
