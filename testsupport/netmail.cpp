/*
 * Turns a test message into its stored form: the object's fields fill a header, which is
 * serialised and followed by the body as it is.
 */
#include "testsupport/netmail.h"

#include <algorithm>

#include "zav/netmail.h"

namespace testsupport {

std::string StoredMessage::Bytes() const {
    zav::MsgHeader h;
    auto put = [](auto& field, const std::string& text) {
        // Longer text is cut, so the field's last element is never written.
        std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
    };
    put(h.FromUser, from);
    put(h.ToUser, to);
    put(h.Subject, subject);
    put(h.DateTime, dateTime);
    h.DestZone = destZone;
    h.DestNet = destNet;
    h.DestNode = destNode;
    h.OrigZone = origZone;
    h.OrigNet = origNet;
    h.OrigNode = origNode;
    h.Attribute = attribute;
    const zav::MsgHeaderBytes raw = zav::SerializeMsgHeader(h);
    return std::string(raw.begin(), raw.end()) + body;
}

}  // namespace testsupport
