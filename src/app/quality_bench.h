#pragma once
// `catcrew bench --quality`: what each quality level costs in the window, and how long the
// governor takes to settle. Prints one JSON object on stdout:
//   levels  — for each level 0 to 5 (held with `quality.fixed`), the frame time at 1080 × 1920
//             while the bot plays, and the back buffer and shadow passes the level drew;
//   settle  — the game in real time at 1080 × 1920, then in the window's own 540 × 960, from a
//             fresh install (level 5): every level
//             change (game and real seconds, the rate the check measured), up to the first check
//             that finds 28 frames a second or more and steps up; `settled` is when the level in
//             force then was reached.
// Needs a display: run it under `xvfb-run -a -s "-screen 0 1200x2000x24 -noreset"`; set
// LP_NUM_THREADS before it starts to limit Mesa's software rasteriser. A benchmark, never a test.

namespace cc {

/// Returns the exit status (1 with a message when no window opens).
int runQualityBench(bool quick);

}  // namespace cc
