#pragma once
// `catcrew bench --render`: the window's frame time, draw calls, pass times, memory and first
// frame for the first level played by the bot, a heavy level (the largest house, 40 cats, 245
// cubes) and a field of 10,000 cubes, at two window sizes and two qualities, with the software
// rasteriser on 8 and on 2 threads. Needs a display: run it under
// `xvfb-run -a -s "-screen 0 1200x2000x24 -noreset"`. A benchmark, never a test.

#include <string>

#include "app/bench.h"

namespace cc {

/// Runs every configuration `options.only` picks, each in a child process of its own (so that
/// LP_NUM_THREADS is set before the GL driver loads, and the resident memory and the first frame
/// are that configuration's alone). Prints one JSON object, or a table with `options.table`.
/// Returns the exit status.
int runRenderBench(const BenchOptions& options);
/// One child's share: the configuration named `name` ("first_level/540x960/q5"), at the
/// LP_NUM_THREADS of the environment. Prints its figures as one JSON object on stdout.
int runRenderBenchChild(const std::string& name, bool quick);

}  // namespace cc
