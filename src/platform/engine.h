#pragma once
// The engine's public header for game code, as a single-header library has one: scene objects and
// components, weak references, animators, routines, time, scenes, randomness, the trace, the user
// interface and its canvases, audio sources, physics, navigation, the camera, the player's input
// and taps, the preferences store, and the rendering quality. Game code (game/, sound/, shell/, ads/, online/) includes
// this header and the other platform/ headers, never the engine's own files: the runtime and its
// internals stay out of its sight.

#include "core/trace.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/canvas.h"
#include "engine/facades.h"
#include "engine/fields.h"
#include "engine/handle.h"
#include "engine/input.h"
#include "engine/input_field.h"
#include "engine/mesh_renderer.h"
#include "engine/navigation.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/quality_settings.h"
#include "engine/rect.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/ui.h"
