/*
 * Pins down how an address is printed, how it is ordered, and how it converts to the netmail form
 * with an empty name.
 */
#include "zav/address.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "zav/nodelist.h"

namespace zav {
namespace {

TEST(Address, TextLeavesOutThePoint) {
    EXPECT_EQ(AddressText(Address{1, 100, 2}), "1:100/2");
    EXPECT_EQ(AddressText(Address{2, 250, 17, 5}), "2:250/17");
    EXPECT_EQ(AddressText(Address{65535, 0, 7}), "65535:0/7");
    EXPECT_EQ(AddressText(Address{}), "0:0/0");
}

TEST(Address, ComparesZoneThenNetThenNodeThenPoint) {
    EXPECT_EQ((Address{1, 2, 3}), (Address{1, 2, 3, 0}));
    EXPECT_NE((Address{1, 2, 3}), (Address{1, 2, 3, 1}));
    // The set sorts through the address's own ordering. {1, 2, 3} has point 0, so it comes before
    // {1, 2, 3, 4}.
    const std::set<Address> sorted = {{2, 1, 1}, {1, 3, 1}, {1, 2, 9}, {1, 2, 3, 4}, {1, 2, 3}};
    const std::vector<Address> expected = {{1, 2, 3}, {1, 2, 3, 4}, {1, 2, 9}, {1, 3, 1}, {2, 1, 1}};
    EXPECT_EQ(std::vector<Address>(sorted.begin(), sorted.end()), expected);
}

TEST(Address, IsTheNetmailWritersAddressWithAnEmptyName) {
    const NetAddress a = Address{1, 100, 2, 3};
    EXPECT_EQ(a.Name, "");
    // The cast compares the base part alone, leaving the name out.
    EXPECT_EQ(static_cast<const Address&>(a), (Address{1, 100, 2, 3}));
    EXPECT_EQ(AddressText(a), "1:100/2");
}

}  // namespace
}  // namespace zav
