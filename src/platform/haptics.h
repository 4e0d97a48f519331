#pragma once
// Haptic feedback: a selection pulse and a global on/off switch that outlives every scene. On the
// desktop there is no motor; the stand-in records both in the trace ("haptic" records).

namespace cc {

struct Haptics {
  /// A short selection pulse; felt only while haptics are on.
  static void Selection();
  /// The global switch.
  static void SetHapticsActive(bool on);
  static bool hapticsActive();
};

}  // namespace cc
