#pragma once
// Everything game code uses of the engine: scene objects and components, weak references,
// animators, routines, time, scenes, randomness, the log, the user interface, audio sources,
// physics, navigation, the camera and taps, and the preferences store. Game code includes this
// header, never the engine's own files.

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/facades.h"
#include "engine/fields.h"
#include "engine/handle.h"
#include "engine/mesh_renderer.h"
#include "engine/navigation.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/rect.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "engine/ui.h"
