// The door session as a key source and an output sink.
#include <algorithm>
#include <chrono>
#include <thread>

#include "dos/fossil.h"
#include "dos/keyboard.h"
#include "zav/door.h"
#include "zav/door_keys.h"
#include "zav/door_sink.h"

namespace zav {

namespace {

bool CallerOn() { return Door().FossilPresent && !Door().LocalMode; }

}  // namespace

// ---- keys ----

bool DoorKeys::LocalWaiting() {
    if (local_) return !local_->Exhausted() && local_->Wait(0);
    return dos::PeekBiosKey().has_value() && !dos::LocalKeysEnded();
}

bool DoorKeys::CallerWaiting() { return CallerOn() && RemoteCharWaiting(); }

io::Key DoorKeys::TakeLocal() {
    io::Key k;
    if (local_) {
        k = local_->Read();
    } else {
        dos::BiosKey b = dos::ReadBiosKey();
        k = io::Key{b.ch, b.scan};
    }
    k.origin = io::KeyOrigin::Local;
    return k;
}

io::Key DoorKeys::TakeCaller() {
    uint8_t ch = ReadRemoteChar();
    if (ch != 0) return io::KeyOf(ch, io::KeyOrigin::Caller);
    // A 0-prefixed pair: the byte after it is the scan code (it follows at
    // once; the driver's receive sleeps until it comes or the line is gone).
    uint16_t next = dos::FossilReceive(Door().Port);
    uint8_t scan = (next & 0xFF00) ? 0 : static_cast<uint8_t>(next);
    return io::Key{0, scan, io::KeyOrigin::Caller};
}

void DoorKeys::Sleep(int ms) {
    // The line is slept on only while it can still bring something: once
    // the carrier is gone and its bytes are read, it would wake every wait
    // at once.
    const bool line = CallerOn() && (CarrierPresent() || RemoteCharWaiting());
    if (local_) {
        // The local queue never has to be waited for; only the line is.
        if (line) {
            dos::FossilWaitForKeyOrInput(Door().Port, ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        return;
    }
    dos::FossilWaitForKeyOrInput(line ? Door().Port : dos::kFossilDummyPort, ms);
}

io::Key DoorKeys::Read() {
    for (;;) {
        if (Supervise) Supervise();
        if (LocalWaiting()) return TakeLocal();
        if (CallerWaiting()) return TakeCaller();
        if (Exhausted()) return io::keys::Enter;
        Sleep(kPassMs);
    }
}

bool DoorKeys::Wait(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (Supervise) Supervise();
        if (LocalWaiting() || CallerWaiting() || Exhausted()) return true;
        int pass = kPassMs;
        if (ms >= 0) {
            // Rounded up, so that no pass comes round without sleeping.
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            pass = std::min<int>(pass, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        Sleep(pass);
    }
}

std::optional<io::Key> DoorKeys::Peek() {
    if (LocalWaiting()) {
        if (local_) {
            auto k = local_->Peek();
            if (k) k->origin = io::KeyOrigin::Local;
            return k;
        }
        auto b = dos::PeekBiosKey();
        if (b) return io::Key{b->ch, b->scan, io::KeyOrigin::Local};
    }
    if (CallerWaiting()) {
        uint16_t c = dos::FossilPeek(Door().Port);
        return io::KeyOf(static_cast<uint8_t>(c), io::KeyOrigin::Caller);
    }
    if (Exhausted()) return io::keys::Enter;
    return std::nullopt;
}

bool DoorKeys::Exhausted() const {
    bool localEnded = local_ ? local_->Exhausted() : dos::LocalKeysEnded();
    if (!localEnded) return false;
    if (!CallerOn()) return true;
    return !CarrierPresent() && !RemoteCharWaiting();
}

// ---- output ----

void DoorSink::Write(std::string_view cp437) { WriteText(std::string(cp437)); }
void DoorSink::WriteLine(std::string_view cp437) { zav::WriteLine(std::string(cp437)); }
void DoorSink::SetColour(uint8_t fg, uint8_t bg, bool blink) { zav::SetColour(fg, bg, blink); }
void DoorSink::GotoXY(int col, int row) { DoorGotoXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row)); }
void DoorSink::EraseBack(uint8_t fill) { DoorEraseBack(fill); }

}  // namespace zav
