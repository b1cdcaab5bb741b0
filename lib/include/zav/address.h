// A FidoNet address as a value: zone:net/node and the point, compared as
// a whole (zone first), written as text without the point.
#pragma once
#include <compare>
#include <cstdint>
#include <string>

namespace zav {

struct Address {
    uint16_t Zone = 0;
    uint16_t Net = 0;
    uint16_t Node = 0;
    uint16_t Point = 0;

    friend bool operator==(const Address&, const Address&) = default;
    friend auto operator<=>(const Address&, const Address&) = default;
};

// "zone:net/node" in unsigned decimal without leading zeros (no point).
std::string AddressText(const Address& address);
std::string AddressText(uint16_t zone, uint16_t net, uint16_t node);

}  // namespace zav
