#pragma once
// The feedback-effects player for game code: authored sets of effects a component plays by name
// of its field (a jump, a landing).

#include "engine/feedback.h"
