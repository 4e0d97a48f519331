#include "game/tolvane_controller.h"

#include <algorithm>
#include <string>

#include "game/game_manager.h"
#include "game/scroll_to_selected.h"
#include "platform/analytics.h"
#include "platform/tween.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

constexpr const char* kFade = "_FadeAmount";

std::string_view nameOf(const Ref<Image>& img) {
  const Image* i = img.get();
  return i ? std::string_view(i->gameObject().name) : std::string_view();
}

void setFade(Image& img, float value) { img.material = withFloat(img.material, kFade, value); }

GameObject* child(GameObject* parent, int i) {
  if (!parent || i < 0 || i >= parent->transform.childCount()) return nullptr;
  return parent->transform.GetChild(i);
}

}  // namespace

void TolvaneController::Start() {
  PlayerPrefs::SetInt("mapbutton", 0);

  current_world = PlayerPrefs::GetInt("current_world", 0);
  if (current_world < 0 || current_world > kWorlds) {
    Debug::LogWarning("current_world " + std::to_string(current_world) + " is out of range; using " +
                      std::to_string(std::clamp(current_world, 0, kWorlds)));
    current_world = std::clamp(current_world, 0, kWorlds);
  }
  SetRibbons();

  index = PlayerPrefs::GetInt("world_index", 1);
  if (index < 0) {
    Debug::LogWarning("world_index " + std::to_string(index) + " is out of range; using 0");
    index = 0;
  }
  balloon_index = PlayerPrefs::GetInt("balloon_index", 1);

  const int revealed = std::min(index, static_cast<int>(imgs.size()));
  for (int i = 0; i < revealed; ++i)
    if (Image* img = imgs[static_cast<size_t>(i)].get()) setFade(*img, 0);
}

void TolvaneController::SetRibbons() {
  for (int w = 0; w < current_world; ++w)
    if (GameObject* ribbon = child(entry(w), 0)) ribbon->SetActive(true);
  if (current_world > 0)
    if (GameObject* lock = child(entry(current_world), 2)) lock->SetActive(false);
}

Routine TolvaneController::ShowFX(Ref<Image> img, float endValue, float duration) {
  co_await WaitSeconds{1.0f};
  float t = 0;
  while (t < duration) {
    // The step never exceeds a tenth of what is left, so the piece eases in and how close it gets
    // to `endValue` depends on the frame rate; the next map start shows it fully anyway.
    startValue = startValue + std::clamp(t / duration / 10, 0.0f, 1.0f) * (endValue - startValue);
    t += Time::deltaTime();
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
  scroll->_AnimTime = 0;
  scroll->CenterOnItem(entryRect(current_world));
  scroll->_AnimTime = 1;
}

void TolvaneController::LevelUp() {
  if (index >= static_cast<int>(imgs.size())) {
    Debug::Log("IMGS OVER!");
    return;
  }
  const bool worldDone = nameOf(piece(index)).find("full") != std::string_view::npos;
  if (worldDone) {
    current_world += 1;
    PlayerPrefs::SetInt("current_world", current_world);
    SetRibbons();
  } else {
    CenterScrollToWorld();
  }
  // The base of worlds 1 and 2 is not animated: it shows from the next map start on.
  if (nameOf(piece(index)).find("base") != std::string_view::npos && current_world > 0) index += 1;
  StartCoroutine(ShowFX(piece(index), targetValue, duration));

  index += 1;
  PlayerPrefs::SetInt("world_index", index);
  balloon_index += 1;
  PlayerPrefs::SetInt("balloon_index", balloon_index);

  StartCoroutine(worldDone ? WorldUpRoutine() : LevelUpRoutine());

  // The test looks at the new step, the picture comes from the one before it.
  const bool balloon = balloon_index >= 1 && balloon_index < static_cast<int>(balloon_imgs.size()) &&
                       balloon_imgs[static_cast<size_t>(balloon_index)] != nullptr;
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
  if (PlayerPrefs::GetInt("mapbutton", 1) == 1) {
    if (WorldsUI) WorldsUI->SetActive(false);
    ContinueGame();
    return;
  }
  if (worldup) {
    if (current_world > kWorlds - 1 && EndPopUp) EndPopUp->SetActive(true);
    return;
  }
  if (WinPopUp && WinPopUp->activeInHierarchy())
    if (GameManager* gm = GameManager::Instance.get()) gm->StartCoroutine(gm->SceneFadeOut());
}

void TolvaneController::PauseGame() {
  PlayerPrefs::SetInt("mapbutton", 1);
  if (WorldsUI && WorldsUI->activeInHierarchy()) {
    showSettingsButton(false);
    CenterScrollToWorld();
  }
  StopCoroutine(pause_);
  pause_ = StartCoroutine(Pause());
}

Routine TolvaneController::Pause() {
  if (AudioManager* audio = AudioManager::instance.get()) {
    audio->PauseAllSounds();
    audio->Play("openmap");
  }
  co_await WaitSeconds{0.5f};
  if (AudioManager* audio = AudioManager::instance.get()) audio->PauseAllMusic();
  Time::SetTimeScale(0);
}

void TolvaneController::ContinueGame() {
  StopCoroutine(pause_);
  PlayerPrefs::SetInt("mapbutton", 0);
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
