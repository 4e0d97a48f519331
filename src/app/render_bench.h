#pragma once
// `catcrew bench --render`: the window's frame time, draw calls, pass times and memory, with the
// software rasteriser on 8 and on 2 threads, as one JSON object on stdout. Needs a display: run it
// under `xvfb-run -a -s "-screen 0 1200x2000x24 -noreset"` (each size opens a window of its own,
// and an Xvfb that resets between them may refuse the next). A benchmark, never a test.

namespace cc {

/// Runs every configuration in a child process per thread count (LP_NUM_THREADS must be set
/// before the GL driver loads). Returns the exit status.
int runRenderBench(bool quick);
/// One child's share: every size and quality at the current LP_NUM_THREADS.
int runRenderBenchChild(bool quick);

}  // namespace cc
