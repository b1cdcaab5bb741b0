/*
 * Checks OwnedList, which links entries through their Next member and destroys them itself, and
 * the helpers that report short memory by an empty owner. Entries write their names to the shared
 * `gone` as they die, so a test sees which were destroyed and in what order. Because a list that
 * ends with its test writes there too, tests clear `gone` before they rely on it.
 */
#include "zav/owned.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zav {
namespace {

// Each entry notes its name in `gone` when it is destroyed.
std::vector<std::string> gone;

struct Entry {
    Entry* Next = nullptr;
    std::string name;
    explicit Entry(std::string n) : name(std::move(n)) {}
    ~Entry() { gone.push_back(name); }
};

std::vector<std::string> Names(const OwnedList<Entry>& list) {
    std::vector<std::string> v;
    for (const Entry* e = list.Head; e != nullptr; e = e->Next) v.push_back(e->name);
    return v;
}

// Returns the list so that a call can be chained onto it, as in Fill(...).Clear().
OwnedList<Entry>& Fill(OwnedList<Entry>& list, std::initializer_list<const char*> names) {
    for (const char* n : names) list.Append(TryMake<Entry>(n));
    return list;
}

TEST(OwnedList, AppendsInOrderAndDestroysEverythingWhenItGoes) {
    gone.clear();
    {
        OwnedList<Entry> list;
        EXPECT_TRUE(list.Empty());
        Fill(list, {"a", "b", "c"});
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(list.Tail->name, "c");
        EXPECT_EQ(list.Tail->Next, nullptr);
        EXPECT_TRUE(gone.empty());
    }
    EXPECT_EQ(gone, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(OwnedList, ClearDestroysAndEmpties) {
    gone.clear();
    OwnedList<Entry> list;
    Fill(list, {"a", "b"}).Clear();
    EXPECT_EQ(gone, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.Head, nullptr);
    EXPECT_EQ(list.Tail, nullptr);
    // Appending after Clear shows that Tail was reset too and the new entry became the head.
    Fill(list, {"c"});
    EXPECT_EQ(Names(list), std::vector<std::string>{"c"});
}

TEST(OwnedList, DropThroughAndDropAfterCutAtAnEntry) {
    // DropThrough removes from the head up to and including `at`; DropAfter keeps `at` and removes
    // what follows. A null tail means that the list ends up empty.
    struct Case {
        const char* at;
        bool through;
        std::vector<std::string> kept, destroyed;
        const char* tail;
    };
    const Case cases[] = {
        {"b", true, {"c", "d"}, {"a", "b"}, "d"},
        {"d", true, {}, {"a", "b", "c", "d"}, nullptr},
        {"a", false, {"a"}, {"b", "c", "d"}, "a"},
        {"d", false, {"a", "b", "c", "d"}, {}, "d"},
    };
    for (const Case& c : cases) {
        OwnedList<Entry> list;
        Fill(list, {"a", "b", "c", "d"});
        Entry* at = list.Head;
        while (at->name != c.at) at = at->Next;
        gone.clear();
        if (c.through) list.DropThrough(at); else list.DropAfter(at);
        EXPECT_EQ(Names(list), c.kept) << c.at << c.through;
        EXPECT_EQ(gone, c.destroyed) << c.at << c.through;
        if (c.tail == nullptr) {
            EXPECT_EQ(list.Tail, nullptr);
        } else {
            ASSERT_NE(list.Tail, nullptr);
            EXPECT_EQ(list.Tail->name, c.tail);
            EXPECT_EQ(list.Tail->Next, nullptr);
        }
        // The kept entries die after this, at the end of the pass, and note their names again, so
        // the clear before the drop is needed as well.
        gone.clear();
    }
}

bool AlwaysShort(size_t) { return true; }

TEST(Owned, ShortMemoryGivesEmptyOwnersInsteadOfThrowing) {
    SetAllocationProbe(AlwaysShort);
    EXPECT_EQ(TryMake<Entry>("x"), nullptr);
    EXPECT_EQ(TryBlock(4096), nullptr);
    // The probe is global and would make the next TryBlock fail too.
    SetAllocationProbe(nullptr);
    Block b = TryBlock(16);
    ASSERT_NE(b, nullptr);
    b[15] = 1;
}

TEST(Owned, CallOnReleaseRunsWhicheverWayTheScopeEnds) {
    struct Work {
        int stops = 0;
        void Stop() { ++stops; }
        int Run(bool early) {
            // The deleter calls Stop instead of deleting, which is why the pointer may hold
            // `this`, an object on the stack.
            const std::unique_ptr<Work, CallOnRelease<Work, &Work::Stop>> stop(this);
            if (early) return 1;
            return 2;
        }
    } w;
    w.Run(true);
    w.Run(false);
    EXPECT_EQ(w.stops, 2);
}

}  // namespace
}  // namespace zav
