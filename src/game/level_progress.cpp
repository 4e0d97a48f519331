#include "game/level_progress.h"

#include "game/game_manager.h"
#include "game/status_bar.h"

namespace cc {

void LevelProgress::Awake() { bar = gameObject().GetComponent<StatusBar>(); }

void LevelProgress::Start() {
  StatusBar* b = bar.get();
  GameManager* gm = GameManager::Instance.get();
  if (!b || !gm) return;
  b->SetMaxValue(gm->house_full);
  b->SetLevel(PlayerPrefs::GetInt("balloon_index", 1));
  b->Reset();
  shown_ = gm->house_units;
  b->Add(static_cast<float>(shown_));
}

void LevelProgress::Update() {
  StatusBar* b = bar.get();
  GameManager* gm = GameManager::Instance.get();
  if (!b || !gm) return;
  // A finished house is emptied for the next, larger one at once: the bar follows both numbers.
  if (static_cast<float>(gm->house_full) != b->maxValue) b->SetMaxValue(gm->house_full);
  if (gm->house_units == shown_) return;
  shown_ = gm->house_units;
  b->Add(static_cast<float>(shown_));
}

void LevelProgress::Fields(FieldVisitor& f) { f("bar", bar); }

}  // namespace cc
