/*
 * Turns haptic calls into trace records; a pulse is recorded even while switched off, with the
 * switch's state beside it.
 */
#include "platform/haptics.h"

#include <atomic>

#include "core/trace.h"

namespace cc {

static std::atomic<bool> hapticsOn{true};

void Haptics::Selection() { TraceRecord("haptic").add("op", "pulse").add("on", hapticsOn.load()).emit(); }

void Haptics::SetHapticsActive(bool on) {
  hapticsOn = on;
  TraceRecord("haptic").add("op", "switch").add("on", on).emit();
}

bool Haptics::hapticsActive() { return hapticsOn; }

}  // namespace cc
