#pragma once
// Tweens for game code: punch-scale, easing, and tweens authored on scene objects that can be
// restarted or played backwards.

#include "engine/tween.h"
