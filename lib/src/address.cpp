/*
 * Formats an address as zone:net/node, such as 2:250/1; the three-number form goes through the
 * other.
 */
#include "zav/address.h"

#include "zav/text.h"

namespace zav {

std::string AddressText(const Address& a) {
    return LongText(a.Zone) + ":" + LongText(a.Net) + "/" + LongText(a.Node);
}

std::string AddressText(uint16_t zone, uint16_t net, uint16_t node) { return AddressText(Address{zone, net, node}); }

}  // namespace zav
