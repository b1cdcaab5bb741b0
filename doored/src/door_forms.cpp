/*
 * Makes the door key source and output sink the global ones, using static objects that outlive the
 * call.
 */
#include "door_forms.h"

#include "zav/door_input.h"
#include "zav/door_keys.h"
#include "zav/door_sink.h"
#include "zav/io/keys.h"
#include "zav/io/sink.h"

namespace zav::doored {

void InstallDoorForms() {
    static zav::DoorKeys keys;
    static zav::DoorSink sink;
    keys.Supervise = zav::SuperviseKeyWait;
    zav::io::SetKeys(&keys);
    zav::io::SetSink(&sink);
}

}  // namespace zav::doored
