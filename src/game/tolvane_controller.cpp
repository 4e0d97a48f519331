/*
 * Reveals the town map piece by piece and moves through its worlds, keeping the three progress
 * counters in step with the preferences store. Start restores them and shows the pieces already
 * earned. LevelUp takes the next state from NextStep, starts the reveal, stores the counters and
 * runs one of two routines that lead to the win panel. What a click on the current world does
 * depends on the mapbutton key, then on worldup, then on the win panel. PauseGame and ContinueGame
 * stop and restart game time around a map opened during play.
 */
#include "game/tolvane_controller.h"

#include <algorithm>
#include <string>

#include "game/game_manager.h"
#include "game/prefs_keys.h"
#include "game/scroll_to_selected.h"
#include "platform/analytics.h"
#include "platform/tween.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

constexpr const char* kFade = "_FadeAmount";

// A missing image gives an empty view, in which NextStep's searches find nothing. The view points
// into the object's name, so it must not outlive the object.
std::string_view nameOf(const Ref<Image>& img) {
  const Image* i = img.get();
  return i ? std::string_view(i->gameObject().name) : std::string_view();
}

void setFade(Image& img, float value) { img.material = withFloat(img.material, kFade, value); }

// Returns null for a missing parent as well as a bad index, so calls can be nested, as LevelUp
// does for the balloon picture.
GameObject* child(GameObject* parent, int i) {
  if (!parent || i < 0 || i >= parent->transform.childCount()) return nullptr;
  return parent->transform.GetChild(i);
}

}  // namespace

void TolvaneController::Start() {
  keys::mapbutton.write(0);

  current_world = PlayerPrefs::GetInt("current_world", 0);
  // kWorlds itself is accepted, because completing the last world raises current_world to that
  // value.
  if (current_world < 0 || current_world > kWorlds) {
    Debug::LogWarning("current_world " + std::to_string(current_world) + " is out of range; using " +
                      std::to_string(std::clamp(current_world, 0, kWorlds)));
    current_world = std::clamp(current_world, 0, kWorlds);
  }
  SetRibbons();

  // Without a stored value the index is 1: the loop below shows imgs[0], and imgs[1] is the next
  // piece to earn.
  index = keys::world_index.read(1);
  balloon_index = keys::balloon_index.read();

  const int revealed = std::min(index, static_cast<int>(imgs.size()));
  for (int i = 0; i < revealed; ++i)
    if (Image* img = imgs[static_cast<size_t>(i)].get()) setFade(*img, 0);
}

// In a world's entry, child 0 is the ribbon and child 2 the lock. With current_world = 1, entry 0
// gets its ribbon and entry 1 loses its lock. Repeating the call with the same world changes
// nothing.
void TolvaneController::SetRibbons() {
  for (int w = 0; w < current_world; ++w)
    if (GameObject* ribbon = child(entry(w), 0)) ribbon->SetActive(true);
  if (current_world > 0)
    if (GameObject* lock = child(entry(current_world), 2)) lock->SetActive(false);
}

// The running fade is kept in the startValue field, which all runs of this routine share, so
// reveals must not overlap. It returns to 1 at the end, ready for the next piece.
Routine TolvaneController::ShowFX(Ref<Image> img, float endValue, float duration) {
  co_await WaitSeconds{1.0f};
  float t = 0;
  // The first pass has t = 0 and moves nothing; halfway through the duration, a frame closes 5% of
  // the remaining gap.
  while (t < duration) {
    // The step never exceeds a tenth of what is left, so the piece eases in and how close it gets
    // to `endValue` depends on the frame rate; the next map start shows it fully anyway.
    startValue = startValue + std::clamp(t / duration / 10, 0.0f, 1.0f) * (endValue - startValue);
    t += Time::deltaTime();
    // Looked up again each frame, since the image may be gone after a wait.
    if (Image* i = img.get()) setFade(*i, startValue);
    co_await WaitFrame{};
  }
  startValue = 1;
}

void TolvaneController::CenterScrollToWorld() {
  GameObject* view = content ? content->transform.parent() : nullptr;
  ScrollToSelected* scroll = view ? view->GetComponent<ScrollToSelected>() : nullptr;
  if (!scroll) {
    Debug::LogWarning("TolvaneController: the map's content has no ScrollToSelected on its parent");
    return;
  }
  // CenterOnItem reads _AnimTime during the call, so this centring jumps, while later ones, such
  // as WorldUpRoutine's, take 1 s unless _Snap is set.
  scroll->_AnimTime = 0;
  scroll->CenterOnItem(entryRect(current_world));
  scroll->_AnimTime = 1;
}

// Computes the state after one more level without changing any field; the result is empty once the
// pieces run out. In world 1 at index 5, an ordinary piece leads to index 6 and a "base" piece to
// index 7. A "full" piece raises the world before the base test, which therefore sees the new
// world.
std::optional<TolvaneController::Step> TolvaneController::NextStep() const {
  if (index < 0 || index >= static_cast<int>(imgs.size())) return std::nullopt;
  Step step{current_world, index, balloon_index};
  const std::string_view name = nameOf(piece(index));
  if (name.find("full") != std::string_view::npos) step.current_world += 1;
  // The base of worlds 1 and 2 is not animated: it shows from the next map start on.
  if (name.find("base") != std::string_view::npos && step.current_world > 0) step.index += 1;
  step.index += 1;
  step.balloon_index += 1;
  return step;
}

void TolvaneController::LevelUp() {
  const std::optional<Step> step = NextStep();
  if (!step) {
    Debug::Log("IMGS OVER!");
    return;
  }
  // Compared before current_world is overwritten, because the choice of routine further down still
  // needs the answer.
  const bool worldDone = step->current_world != current_world;
  if (worldDone) {
    current_world = step->current_world;
    keys::current_world.write(current_world);
    SetRibbons();
  } else {
    // Only an unfinished world is centred here; after a finished one, WorldUpRoutine moves the
    // view later.
    CenterScrollToWorld();
  }
  // Index - 1 is the piece just earned, or the one after a skipped base: a step from 5 to 7 fades
  // in piece 6. If that lies past the end, piece() gives an empty reference and ShowFX changes no
  // image.
  StartCoroutine(ShowFX(piece(step->index - 1), targetValue, duration));

  index = step->index;
  keys::world_index.write(index);
  balloon_index = step->balloon_index;
  keys::balloon_index.write(balloon_index);

  StartCoroutine(worldDone ? WorldUpRoutine() : LevelUpRoutine());

  // The test looks at the new step, the picture comes from the one before it.
  const bool balloon = balloon_index >= 1 && balloon_index < static_cast<int>(balloon_imgs.size()) &&
                       balloon_imgs[static_cast<size_t>(balloon_index)] != nullptr;
  // With four pictures, a new balloon_index of 3 shows picture 2, and 4 shows no balloon.
  if (balloon && CatBallon) {
    CatBallon->SetActive(true);
    if (GameObject* holder = child(child(CatBallon.get(), 1), 0))
      if (Image* picture = holder->GetComponent<Image>())
        picture->sprite = balloon_imgs[static_cast<size_t>(balloon_index - 1)];
  }
}

Routine TolvaneController::LevelUpRoutine() {
  Analytics::SetUserProperty("current_level", std::to_string(current_world));
  showSettingsButton(false);
  worldup = false;
  co_await WaitSeconds{6.5f};
  if (WinPopUp) WinPopUp->SetActive(true);
  PlayEffect("freemoney");
}

Routine TolvaneController::WorldUpRoutine() {
  Analytics::SetUserProperty("current_level", std::to_string(current_world));
  showSettingsButton(false);
  worldup = true;
  co_await WaitSeconds{3.0f};
  Debug::Log("Current World: " + std::to_string(current_world));
  GameObject* view = content ? content->transform.parent() : nullptr;
  if (ScrollToSelected* scroll = view ? view->GetComponent<ScrollToSelected>() : nullptr)
    scroll->CenterOnItem(entryRect(current_world));
  co_await WaitSeconds{4.7f};
  // Once the last world is done current_world equals kWorlds, so no win panel opens; EndPopUp is
  // left to WorldButton.
  if (current_world <= kWorlds - 1) {
    if (WinPopUp) WinPopUp->SetActive(true);
    PlayEffect("freemoney");
  }
}

void TolvaneController::WorldButton(int world) {
  if (world > current_world) {
    Debug::LogWarning("WORLD LOCKED");
    if (GameObject* lock = child(entry(world), 2))
      if (AuthoredTween* shake = lock->GetComponent<AuthoredTween>()) shake->DORestart();
    return;
  }
  if (world < current_world) {
    Debug::LogWarning("WORLD DONE");
    return;
  }
  // Tested before worldup and the win panel, so a map opened during play simply closes and the
  // game resumes.
  if (keys::mapbutton.read() == 1) {
    if (WorldsUI) WorldsUI->SetActive(false);
    ContinueGame();
    return;
  }
  if (worldup) {
    if (current_world > kWorlds - 1 && EndPopUp) EndPopUp->SetActive(true);
    return;
  }
  // The win panel has to be open, so a click while a piece is still being revealed does not leave
  // the level.
  if (WinPopUp && WinPopUp->activeInHierarchy())
    if (GameManager* gm = GameManager::Instance.get()) gm->StartCoroutine(gm->SceneFadeOut());
}

void TolvaneController::PauseGame() {
  keys::mapbutton.write(1);
  if (WorldsUI && WorldsUI->activeInHierarchy()) {
    showSettingsButton(false);
    CenterScrollToWorld();
  }
  // Dropping a pause that is still waiting leaves a single one, which ContinueGame can stop
  // through pause_.
  StopCoroutine(pause_);
  pause_ = StartCoroutine(Pause());
}

Routine TolvaneController::Pause() {
  if (AudioManager* audio = AudioManager::instance.get()) {
    // Comes before Play, so the call cannot silence the map's own opening sound.
    audio->PauseAllSounds();
    audio->Play("openmap");
  }
  co_await WaitSeconds{0.5f};
  if (AudioManager* audio = AudioManager::instance.get()) audio->PauseAllMusic();
  Time::SetTimeScale(0);
}

void TolvaneController::ContinueGame() {
  // A map closed within 0.5 s still has Pause waiting; left running, it would set the time scale
  // to 0 after play had resumed.
  StopCoroutine(pause_);
  keys::mapbutton.write(0);
  Time::SetTimeScale(1);
  if (AudioManager* audio = AudioManager::instance.get()) {
    audio->UnPauseAllMusic();
    audio->UnPauseAllSounds();
  }
  showSettingsButton(true);
}

GameObject* TolvaneController::entry(int world) const { return child(content.get(), world); }

RectTransform* TolvaneController::entryRect(int world) const {
  GameObject* e = entry(world);
  return e ? e->GetComponent<RectTransform>() : nullptr;
}

Ref<Image> TolvaneController::piece(int i) const {
  return i >= 0 && i < static_cast<int>(imgs.size()) ? imgs[static_cast<size_t>(i)] : Ref<Image>();
}

void TolvaneController::showSettingsButton(bool show) {
  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (shell->SettingsButton) shell->SettingsButton->SetActive(show);
}

void TolvaneController::Fields(FieldVisitor& f) {
  f("content", content);
  f("WinPopUp", WinPopUp);
  f("WorldsUI", WorldsUI);
  f("EndPopUp", EndPopUp);
  f("CatBallon", CatBallon);
  f("imgs", imgs);
  // Each piece's fade, keyed by its place and its name so that a dump reads on its own.
  for (size_t i = 0; i < imgs.size(); ++i)
    if (Image* img = imgs[i].get()) {
      // An image without a material reports 0, the same as a revealed piece. The visitor gets a
      // local copy, so changing it does not alter the material.
      float fade = img->material ? img->material->GetFloat(kFade) : 0.0f;
      f("imgs[" + std::to_string(i) + "]." + img->gameObject().name + "." + kFade, fade);
    }
  for (size_t i = 0; i < balloon_imgs.size(); ++i) {
    std::string name = balloon_imgs[i] ? balloon_imgs[i]->name : "";
    f("balloon_imgs[" + std::to_string(i) + "]", name);
  }
  f("current_world", current_world);
  f("index", index);
  f("balloon_index", balloon_index);
  f("startValue", startValue);
  f("targetValue", targetValue);
  f("duration", duration);
  f("worldup", worldup);
}

}  // namespace cc
