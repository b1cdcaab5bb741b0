// Session records: the module-level state a program has one of (the door
// session, the netmail and screen settings, DESQview's answer). Each record
// is reached through an accessor of its module; the accessor enrols the
// record's reset here when it is first used, so that one call puts every
// record that was touched back to its start values (the test harness does
// this before and after each test).
#pragma once

namespace zav::io {

// Adds a reset to the list (once per function, however often it is given).
void EnrolSessionReset(void (*reset)());
// Runs every enrolled reset, in the order they were enrolled.
void ResetSessionRecords();

// The usual accessor body: a record that lives through the exit handlers
// (never destroyed), enrolled on first use.
//
//   DoorSession& Door() { return io::SessionRecord<DoorSession>(&ResetDoorSession); }
//   void ResetDoorSession() { Door() = DoorSession{}; }
template <class Record>
Record& SessionRecord(void (*reset)()) {
    static Record* record = [reset] {
        EnrolSessionReset(reset);
        return new Record();
    }();
    return *record;
}

}  // namespace zav::io
