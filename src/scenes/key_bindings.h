#pragma once
// The game's keys, in one table: 1 / 2 / 3 the upgrades, Space or Enter go on at the win popup
// (and play on the title screen), M the map, Escape closes the top panel (or opens the settings),
// P pauses and resumes the game as the map's pause control does, with a "Paused" overlay,
// Ctrl+M mutes, Ctrl+Q quits, F3 opens the debug panel (and closes it). The window itself takes
// F11 (full screen).
//
// A key clicks the first of its controls that is shown, as the pointer would: a control that is
// hidden, not interactable or covered by a popup ignores its key, and so does the rest of the
// list once a shown control refused. Key names are engine/input.h's.

#include <string_view>

namespace cc {

/// Acts on one key press in the loaded scene. Unbound keys do nothing.
void HandleGameKey(std::string_view key);

}  // namespace cc
