#include <future>
#include <map>
#include <mutex>

#include "game/game_manager.h"
#include "game/rewarded_continue.h"
#include "game/tolvane_controller.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "scenes/art.h"
#include "scenes/debug_ui.h"
#include "scenes/house_look.h"
#include "scenes/layout.h"
#include "scenes/online_ui.h"
#include "scenes/scene_parts.h"
#include "scenes/scenes.h"
#include "scenes/sound_bank.h"
#include "scenes/town_block.h"
#include "scenes/town_map.h"
#include "ads/admob_manager.h"
#include "shell/fps_counter.h"
#include "shell/loading.h"
#include "shell/options_menu.h"
#include "shell/pop_message.h"
#include "shell/quality_manager.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

GameObject* makeButtonObject(const char* name, GameObject* parent, const RectLayout& layout, const char* sprite) {
  return &makeButton(name, parent, layout, sprite)->gameObject();
}

/// Gives a control its place in the landscape arrangement.
void inLandscape(GameObject* control, const RectLayout& layout, float scale = 1.0f) {
  control->GetComponent<RectTransform>()->SetLandscapeLayout(layout, scale);
}

/// An upgrade button: a highlight as child 0, its price below and its level above.
Button* makeUpgradeButton(const char* name, float x, GameObject* canvas, const char* sprite, Text** price,
                          Text** level, const char* levelName, const char* priceName) {
  GameObject* object = makeButtonObject(name, canvas, layout::upgradeCard(x), sprite);
  object->transform.localScale = glm::vec3(layout::kButtonStartScale);
  object->GetComponent<Button>()->interactable = false;
  GameObject* highlight = makeObject("Highlight", object, layout::kFill);
  highlight->AddComponent<Image>()->sprite = art::sprite("button_glow");
  highlight->SetActive(false);
  *price = makeLabel(priceName, object, layout::kButtonPrice, "");
  *level = makeLabel(levelName, object, layout::kButtonLevel, "");
  // The press bounce: the icon pops a little larger and settles back.
  GameObject* icon = makeObject("Icon", object, layout::kButtonIcon);
  icon->AddComponent<Image>()->sprite = art::sprite(std::string(sprite) + "_icon");
  AuthoredTween* bounce = object->AddComponent<AuthoredTween>();
  bounce->from = 1.25f;
  bounce->to = 1.0f;
  bounce->duration = 0.25f;
  bounce->ease = Ease::OutBack;
  bounce->autoPlay = false;
  Ref<GameObject> iconRef = icon;
  bounce->apply = [iconRef](float scale) {
    if (iconRef) iconRef->transform.localScale = glm::vec3(scale);
  };
  return object->GetComponent<Button>();
}

/// Clips are assets: made once for the run and shared by every level that loads them. A window
/// has them made on a thread of their own while it opens (prepareSounds); a level that loads
/// before they are done waits for them.
struct ClipStore {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
  std::future<void> making;
};

ClipStore& clipStore() {
  static ClipStore store;
  return store;
}

std::shared_ptr<const AudioClip> soundClip(const std::string& name) {
  ClipStore& store = clipStore();
  std::unique_lock<std::mutex> hold(store.lock);
  if (store.making.valid()) {
    std::future<void> making = std::move(store.making);
    hold.unlock();
    making.wait();
    hold.lock();
  }
  auto [it, made] = store.clips.try_emplace(name);
  if (made) it->second = makeSoundClip(name);
  return it->second;
}

std::vector<AudioFile> soundList(const std::vector<std::string>& names, float volume, bool looping) {
  std::vector<AudioFile> files;
  for (const std::string& name : names)
    files.push_back(AudioFile{.audioName = name, .audioClip = soundClip(name), .volume = volume,
                              .source = {}, .isLooping = looping});
  return files;
}

/// A boost's marker on the screen: wherever the game makes it, it goes into `holder`.
Template marker(const char* name, const RectLayout& at, const char* sprite, GameObject* holder) {
  Ref<GameObject> canvasRef = holder;
  return Template{name, [at, sprite, canvasRef](GameObject& root) {
                    if (canvasRef) root.transform.SetParent(canvasRef.get(), false);
                    root.AddComponent<RectTransform>()->SetLayout(at);
                    root.AddComponent<Image>()->sprite = art::sprite(sprite);
                  }};
}

Template popupTemplate() {
  return Template{"Popup", [](GameObject& root) {
                    root.AddComponent<RectTransform>()->SetLayout(layout::kMessagePopup);
                    root.AddComponent<Image>()->sprite = art::sprite("popup_panel");
                    makeLabel("Text", &root, layout::kFill, "", 44);
                  }};
}

/// A centred popup over a dim backdrop that keeps presses from what lies beneath.
GameObject* makePopup(const char* name, GameObject* parent, const RectLayout& layout, const char* sprite) {
  GameObject* popup = makeObject(name, parent, layout);
  popup->GetComponent<RectTransform>()->backdrop = true;
  popup->AddComponent<Image>()->sprite = art::sprite(sprite);
  return popup;
}

/// A full-screen panel that takes every press on it.
GameObject* makePanel(const char* name, GameObject* parent) {
  GameObject* panel = makeObject(name, parent, layout::kFill);
  panel->GetComponent<RectTransform>()->raycastTarget = true;
  return panel;
}

}  // namespace

void buildGameScene() {
  // Components wake in the order they are added, and the level's state wakes first: its wipe of
  // stale saves comes before anything else reads the store. Its references are filled in below,
  // before the build ends and anything wakes.
  GameManager* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();

  // --- The town block
  TownBlock block = buildTownBlock();
  GameObject* world = block.world;
  block.house->AddComponent<HouseLook>()->manager = gm;

  // One scenery per world; the first is what the scene shows until the save says otherwise.
  std::vector<Ref<GameObject>> scenery;
  for (int i = 0; i < 3; ++i) {
    GameObject* s = GameObject::Create("Scenery" + std::to_string(i), world);
    MeshRenderer* field = s->AddComponent<MeshRenderer>();
    field->mesh = art::mesh("scenery_" + std::to_string(i));
    // Past the yard, beyond the shadow map's reach: it neither casts nor receives.
    field->castShadows = false;
    field->receiveShadows = false;
    s->SetActive(i == 0);
    scenery.push_back(s);
  }

  // --- The screen
  GameObject* canvas = &makeCanvas("Canvas")->gameObject();
  Text* money = makeLabel("UI_money", canvas, layout::kMoneyLabel, "$0", 72);
  makeImage("UI_cats_icon", canvas, layout::kCatsIcon, "cat_count_icon");
  Text* catsNum = makeLabel("UI_cats_num", canvas, layout::kCatsNumLabel, "1");
  Text *speedPrice, *catsPrice, *timePrice, *bt1Level, *bt2Level, *bt3Level;
  Button* bt1 = makeUpgradeButton("BT1", -layout::kButtonSpacing, canvas, "button_speed", &speedPrice, &bt1Level,
                                  "bt1_level", "UI_speed_price");
  Button* bt2 = makeUpgradeButton("BT2", 0, canvas, "button_cat", &catsPrice, &bt2Level, "bt2_level", "UI_cats_price");
  Button* bt3 = makeUpgradeButton("BT3", layout::kButtonSpacing, canvas, "button_carrier", &timePrice, &bt3Level,
                                  "bt3_level", "UI_time_price");
  // The hire progress bars enclose the level labels of BT2 and BT3.
  for (Text* level : {bt2Level, bt3Level}) {
    GameObject* slider =
        makeObject(level->gameObject().name + "_slider", level->gameObject().transform.parent(), layout::kButtonLevel);
    Slider* bar = slider->AddComponent<Slider>();
    bar->track = art::sprite("slider_track");
    bar->fill = art::sprite("slider_fill");
    bar->handle = art::sprite("slider_handle");
    bar->handleScale = 1.1f;
    level->gameObject().transform.SetParent(slider, false);
    level->gameObject().GetComponent<RectTransform>()->SetLayout(layout::kFill);
  }
  // Each card says what it buys above its icon.
  makeLabel("bt1_text", &bt1->gameObject(), layout::kButtonName, "SPEED", layout::kButtonNameSize);
  makeLabel("bt2_text", &bt2->gameObject(), layout::kButtonName, "CATS", layout::kButtonNameSize);
  Text* bt3Text = makeLabel("bt3_text", &bt3->gameObject(), layout::kButtonName, "CARRIER", layout::kButtonNameSize);
  int row = 0;
  for (Button* card : {bt1, bt2, bt3}) inLandscape(&card->gameObject(), layout::landscapeUpgradeCard(row++));

  // The boost offers, shown while a rewarded video is ready; a pressed offer stays, as the
  // video may not be there when it is pressed.
  GameObject* doubleProfit =
      makeButtonObject("DoubleProfitButton", canvas, layout::kDoubleProfitButton, "button_double_profit");
  GameObject* doubleSpeed =
      makeButtonObject("DoubleSpeedButton", canvas, layout::kDoubleSpeedButton, "button_double_speed");
  GameObject* catTeam = makeButtonObject("CatTeamButton", canvas, layout::kCatTeamButton, "button_cat_team");
  for (GameObject* offer : {doubleProfit, doubleSpeed, catTeam}) offer->SetActive(false);
  inLandscape(doubleProfit, layout::kLandscapeDoubleProfitButton);
  inLandscape(doubleSpeed, layout::kLandscapeDoubleSpeedButton);
  inLandscape(catTeam, layout::kLandscapeCatTeamButton);
  // The boosts' markers are made while the game runs; they go in here, under every panel.
  GameObject* markers = makeObject("Markers", canvas, layout::kFill);

  // The map panel with the win popup's bonus labels; shown when a house is complete.
  TownMap map = buildTownMap(canvas);

  // The continue panel: a countdown ring offering the tripled bonus, hidden until shown.
  GameObject* continuePanel = makePopup("RewardedContinue", canvas, layout::kContinuePanel, "continue_panel");
  Image* ring = makeImage("circle", continuePanel, layout::kContinueRing, "continue_ring");
  ring->fillMethod = FillMethod::Radial360;
  GameObject* watch = makeButtonObject("ContinueButton", continuePanel, layout::kContinueButton, "button_video_x3");
  GameObject* decline =
      makeButtonObject("ContinueNoThanks", continuePanel, layout::kContinueNoThanks, "button_no_thanks");
  RewardedContinue* rewardedContinue = continuePanel->AddComponent<RewardedContinue>();
  rewardedContinue->circle = ring;
  rewardedContinue->ContinueButton = watch;
  rewardedContinue->NoThanksButton = decline;
  continuePanel->SetActive(false);

  // The full-screen fade: clear at the start of a level, opaque when played backwards.
  GameObject* fade = makeObject("FadeGO", canvas, layout::kFill);
  Image* fadeImage = fade->AddComponent<Image>();
  fadeImage->sprite = art::sprite("white");
  fadeImage->color = {0, 0, 0, 1};
  AuthoredTween* fadeTween = fade->AddComponent<AuthoredTween>();
  fadeTween->from = 1;
  fadeTween->to = 0;
  fadeTween->duration = 0.5f;
  Ref<Image> fadeRef = fadeImage;
  fadeTween->apply = [fadeRef](float alpha) {
    if (fadeRef) fadeRef->color.a = alpha;
  };

  // --- Sound and messages
  GameObject* audioObject = GameObject::Create("AudioManager");
  AudioManager* audio = audioObject->AddComponent<AudioManager>();
  audio->audioFiles = soundList(effectSoundNames(), layout::kEffectVolume, false);
  audio->musicFiles = soundList(musicSoundNames(), layout::kMusicVolume, true);
  audio->mute = false;
  audio->vibrate = true;

  GameObject* popObject = makeObject("Messages", canvas, layout::kFill);
  popObject->AddComponent<PopMessage>()->popup_prefab = popupTemplate();

  // --- The shell: the loading canvas with the boot splash, the banner background, the settings
  // panel with its switches and the cross-promotion ribbon.
  GameObject* loadingCanvas = makePanel("LoadingCanvas", canvas);
  loadingCanvas->AddComponent<Image>()->sprite = art::sprite("loading_background");
  GameObject* loadingObject = makeObject("Loading", loadingCanvas, layout::kFill);
  makeImage("LoadingCat", loadingObject, layout::kLoadingCat, "loading_cat");
  makeImage("LoadingTrack", loadingObject, layout::kLoadingTrack, "loading_track");
  Image* slide = makeImage("LoadingBar", loadingObject, layout::kLoadingBar, "loading_bar");
  slide->fillAmount = 0;
  loadingObject->AddComponent<Loading>()->slide = slide;
  loadingCanvas->SetActive(false);

  GameObject* bannerBG = makeObject("BannerBG", canvas, layout::kBannerBackground);
  bannerBG->AddComponent<Image>()->sprite = art::sprite("banner_background");
  inLandscape(bannerBG, layout::kLandscapeBannerBackground);
  bannerBG->AddComponent<BannerStrip>();
  bannerBG->SetActive(false);
  GameObject* rateUs = makePopup("RateUsPanel", canvas, layout::kRateUsPanel, "rate_us_panel");
  rateUs->SetActive(false);

  GameObject* settingsMenu = makePopup("SettingsMenu", canvas, layout::kSettingsPanel, "settings_panel");
  inLandscape(settingsMenu, layout::kLandscapeSettingsPanel, layout::kLandscapeSettingsScale);
  makeLabel("SettingsTitle", settingsMenu, layout::kSettingsTitle, "SETTINGS", 72)->color = art::kTitleInk;
  const char* rowNames[] = {"SOUND", "VIBRATION", "FULL SCREEN", "QUALITY"};
  for (size_t row = 0; row < 4; ++row)
    makeLabel(std::string("SettingsRow") + std::to_string(row), settingsMenu,
              layout::settingsRowName(layout::kSettingsRowY[row]), rowNames[row], 48)
        ->color = art::kTitleInk;
  auto makeSwitch = [&](const char* name, const RectLayout& at) {
    GameObject* control = makeButtonObject(name, settingsMenu, at, "switch_off");
    Animator* animator = control->AddComponent<Animator>();
    animator->states = {"Switch Off", "Switch On"};
    control->AddComponent<SwitchLook>();
    return control;
  };
  GameObject* soundBT = makeSwitch("soundBT", layout::kSoundSwitch);
  GameObject* vibrateBT = makeSwitch("vibrateBT", layout::kVibrateSwitch);
  GameObject* fullScreenBT = makeSwitch("fullScreenBT", layout::kFullScreenSwitch);
  GameObject* qualityDown = makeButtonObject("QualityDown", settingsMenu, layout::kQualityDown, "arrow_left");
  GameObject* qualityUp = makeButtonObject("QualityUp", settingsMenu, layout::kQualityUp, "arrow_right");
  Text* qualityValue = makeLabel("QualityValue", settingsMenu, layout::kQualityValue, "AUTO", 48);
  qualityValue->color = art::kTitleInk;
  OptionsMenu* options = settingsMenu->AddComponent<OptionsMenu>();
  options->fullScreenBT = fullScreenBT;
  options->qualityText = qualityValue;
  GameObject* settingsClose =
      makeButtonObject("SettingsCloseButton", settingsMenu, layout::kSettingsClose, "button_close");
  GameObject* privacy = makeButtonObject("PrivacyPolicy", settingsMenu, layout::kPrivacyPolicyButton, "card_grey");
  makeLabel("PrivacyPolicyText", privacy, layout::kFill, "PRIVACY", 40);
  GameObject* exitApp = makeButtonObject("ExitApp", settingsMenu, layout::kExitAppButton, "card_red");
  makeLabel("ExitAppText", exitApp, layout::kFill, "QUIT", 40);
  // The debug panel's way in: a control that shows nothing, beside the title.
  makeObject("OpenDebug", settingsMenu, layout::kOpenDebugControl)->AddComponent<Button>();
  settingsMenu->SetActive(false);
  GameObject* settingsButton = makeButtonObject("SettingsButton", canvas, layout::kSettingsButton, "button_settings");

  GameObject* ribbon = makeObject("CP_Ribbon", canvas, layout::kRibbon);
  ribbon->AddComponent<Image>()->sprite = art::sprite("cross_promotion_ribbon");
  AuthoredTween* slideIn = ribbon->AddComponent<AuthoredTween>();
  slideIn->from = layout::kRibbonClosedX;
  slideIn->to = layout::kRibbonOpenX;
  slideIn->duration = 0.4f;
  slideIn->ease = Ease::OutQuad;
  slideIn->autoPlay = false;
  Ref<RectTransform> ribbonRef = ribbon->GetComponent<RectTransform>();
  slideIn->apply = [ribbonRef](float x) {
    if (ribbonRef) ribbonRef->SetAnchoredPosition({x, ribbonRef->anchoredPosition().y});
  };
  GameObject* moreGames = makeButtonObject("CP_MoreGames", canvas, layout::kMoreGamesButton, "button_more_games");

  // The "Paused" overlay of the P key: over everything, and a click on it resumes as P does.
  GameObject* pauseOverlay = makeObject("PauseOverlay", canvas, layout::kFill);
  GameObject* paused = makeObject("Paused", pauseOverlay, layout::kFill);
  paused->GetComponent<RectTransform>()->backdrop = true;
  // A dim veil, so the word reads over the busy yard and the town plainly stands still.
  Image* veil = paused->AddComponent<Image>();
  veil->sprite = art::sprite("white");
  veil->color = {0.18f, 0.19f, 0.26f, 0.35f};
  makeLabel("Text", paused, layout::kPausedText, "Paused", 120);
  Ref<GameObject> pausedRef = paused;
  Ref<TolvaneController> tolvaneRef = map.tolvane->GetComponent<TolvaneController>();
  paused->AddComponent<Button>()->onClick.AddListener([pausedRef, tolvaneRef] {
    if (pausedRef) pausedRef->SetActive(false);
    if (tolvaneRef) tolvaneRef->ContinueGame();
  });
  paused->SetActive(false);

  GameObject* shellObject = GameObject::Create("VelmoraManager");
  VelmoraManager* shell = shellObject->AddComponent<VelmoraManager>();
  shellObject->AddComponent<AdmobManager>();
  shell->LoadingCanvas = loadingCanvas;
  shell->BannerBG = bannerBG;
  shell->RateUsPanel = rateUs;
  shell->SettingsMenu = settingsMenu;
  shell->CP_Ribbon = ribbon;
  shell->CP_MoreGames = moreGames;
  shell->SettingsButton = settingsButton;
  shell->soundBT = soundBT;
  shell->vibrateBT = vibrateBT;
  Assets::Configure(shell->velmoraConfig);

  // --- Online services: cross-promotion, rating, the daily gift, the gallery, pings.
  const OnlineUi online = buildOnlineUi({.canvas = canvas, .settingsMenu = settingsMenu, .ribbon = ribbon});

  // The shell's controls, as the scene binds them.
  Ref<VelmoraManager> shellRef = shell;
  Ref<GameObject> menuRef = settingsMenu;
  // The open settings panel covers the bottom of the screen: the banner goes while it is open.
  settingsButton->GetComponent<Button>()->onClick.AddListener([shellRef, menuRef] {
    if (!shellRef || !menuRef) return;
    menuRef->SetActive(true);
    shellRef->OpenSettings();
    shellRef->SetAppStates("SETTINGS");
    shellRef->HideBanner();
  });
  settingsClose->GetComponent<Button>()->onClick.AddListener([shellRef, menuRef] {
    if (menuRef) menuRef->SetActive(false);
    if (!shellRef) return;
    shellRef->SetAppStates("MENU");
    shellRef->ShowBanner();
  });
  auto bindShell = [shellRef](GameObject* control, void (VelmoraManager::*op)()) {
    control->GetComponent<Button>()->onClick.AddListener([shellRef, op] {
      if (shellRef) (shellRef.get()->*op)();
    });
  };
  bindShell(privacy, &VelmoraManager::PrivacyPolicy);
  bindShell(exitApp, &VelmoraManager::ExitApp);
  bindShell(map.rateUs, &VelmoraManager::RateUs);
  // Pacing interstitials come between levels and when the player leaves the map: when the win
  // popup shows, when it is left by going on or declining the tripled bonus, and when the map is
  // closed. Pacing lets at most one through every sixteen seconds of play.
  map.winPopUp->AddComponent<OnShown>()->action = [shellRef] {
    if (shellRef) shellRef->CallInterstitial();
  };
  for (GameObject* control : {map.nextButton, map.noThanks, map.mapCloseButton})
    bindShell(control, &VelmoraManager::CallInterstitial);
  moreGames->GetComponent<Button>()->onClick.AddListener([shellRef] {
    if (shellRef) shellRef->MoreGamesButtonSwitch();
  });
  // Each switch toggles its setting and then shows the state it has come to.
  auto bindSwitch = [](GameObject* control, void (AudioManager::*toggle)(), bool (*isOn)(const AudioManager&)) {
    Ref<Animator> animator = control->GetComponent<Animator>();
    control->GetComponent<Button>()->onClick.AddListener([animator, toggle, isOn] {
      AudioManager* audio = AudioManager::instance.get();
      if (!audio) return;
      (audio->*toggle)();
      if (animator) animator->CrossFade(isOn(*audio) ? "Switch On" : "Switch Off", 0.5f);
    });
  };
  bindSwitch(soundBT, &AudioManager::Mute, [](const AudioManager& a) { return !a.mute; });
  bindSwitch(vibrateBT, &AudioManager::Vibration, [](const AudioManager& a) { return a.vibrate; });

  // The settings panel's own choices, and the debug panel that six presses beside its title open.
  Ref<OptionsMenu> optionsRef = options;
  auto bindOptions = [optionsRef](GameObject* control, void (OptionsMenu::*op)()) {
    control->GetComponent<Button>()->onClick.AddListener([optionsRef, op] {
      if (optionsRef) (optionsRef.get()->*op)();
    });
  };
  bindOptions(fullScreenBT, &OptionsMenu::FullScreen);
  bindOptions(qualityDown, &OptionsMenu::QualityDown);
  bindOptions(qualityUp, &OptionsMenu::QualityUp);
  DebugUi debug = buildDebugUi(canvas, settingsMenu);

  // The canvas draws its children in order: the full-screen panels go over the corner buttons
  // made after them, the "Paused" veil over every control, the boot splash over that, and the fade
  // over everything.
  for (GameObject* top : {debug.fpsQuality, map.worldsUI, continuePanel, settingsMenu, debug.debugPanel, online.rateUs,
                          online.gallery, rateUs, pauseOverlay, loadingCanvas, fade}) {
    top->transform.SetParent(nullptr, false);
    top->transform.SetParent(canvas, false);
  }

  // --- The frame-rate meter and the quality governor, their labels on the debug readout: it is
  // hidden until the debug manager shows it, while both keep measuring and governing.
  Text* fpsText = makeLabel("FPSText", debug.fpsQuality, layout::kFpsText, "", 56);
  Text* qualityText = makeLabel("QualityText", debug.fpsQuality, layout::kQualityText, "", 56);
  GameObject::Create("FPSCounter")->AddComponent<FPSCounter>()->theText = fpsText;
  GameObject::Create("QualityManager")->AddComponent<QualityManager>()->qualityUIText = qualityText;
  Canvas::LayoutChanged();

  // --- The level's state
  gm->UI_houseCounter = block.houseCounter;
  gm->UI_money = money;
  gm->UI_cats_price = catsPrice;
  gm->UI_speed_price = speedPrice;
  gm->UI_time_price = timePrice;
  gm->bt1_level = bt1Level;
  gm->bt2_level = bt2Level;
  gm->bt3_level = bt3Level;
  gm->bt3_text = bt3Text;
  gm->UI_cats_num = catsNum;
  gm->UI_LevelBonus = map.levelBonus;
  gm->UI_levelbonusX3 = map.levelBonusX3;
  gm->cube = block.cube;
  gm->cube_spawn_point = block.cubeSpawn;
  gm->catPrefab = block.catPrefab;
  gm->catFX1 = block.catFX1;
  gm->catFX2 = block.catFX2;
  gm->catFXSpeed = block.catFXSpeed;
  gm->catSpawnPoint = block.catSpawn;
  gm->catSpawnPointButton = block.catSpawnButton;
  gm->BTFXFeedback = block.btFXFeedback;
  gm->CatTeamPrefab = block.catTeamPrefab;
  gm->WorldsUI = map.worldsUI;
  gm->Tolvane = map.tolvane;
  gm->MapCloseButton = map.mapCloseButton;
  gm->BT1 = bt1;
  gm->BT2 = bt2;
  gm->BT3 = bt3;
  gm->FadeGO = fade;
  gm->DoubleProfitButton = doubleProfit;
  gm->DoubleSpeedButton = doubleSpeed;
  gm->NoThanksButton = map.noThanks;
  gm->MoneyCat = block.moneyCat;
  gm->TeamSpawn = block.teamSpawn;
  gm->CatTeamButton = catTeam;
  gm->Scenery = scenery;
  gm->DoubleProfitFlag = marker("DoubleProfitFlag", layout::kDoubleProfitFlag, "flag_double_profit", markers);
  gm->DoubleSpeedFlag = marker("DoubleSpeedFlag", layout::kDoubleSpeedFlag, "flag_double_speed", markers);

  // The level's controls, as the scene binds them.
  Ref<GameManager> manager = gm;
  int bt = 1;
  for (Button* upgrade : {bt1, bt2, bt3}) {
    upgrade->onClick.AddListener([manager, bt] {
      if (manager) manager->ActionButton(bt);
    });
    ++bt;
  }
  auto bind = [manager](GameObject* control, void (GameManager::*op)()) {
    control->GetComponent<Button>()->onClick.AddListener([manager, op] {
      if (manager) (manager.get()->*op)();
    });
  };
  bind(map.nextButton, &GameManager::NextButton);
  bind(map.videoX3, &GameManager::PlayRewardVideoX3);
  // Declining the tripled bonus goes on without it.
  bind(map.noThanks, &GameManager::NextButton);
  bind(doubleProfit, &GameManager::PlayRewardVideoDoubleProfit);
  bind(doubleSpeed, &GameManager::PlayRewardVideoDoubleSpeed);
  bind(catTeam, &GameManager::PlayRewardVideoCatTeam);

  Ref<RewardedContinue> continueRef = rewardedContinue;
  watch->GetComponent<Button>()->onClick.AddListener([continueRef] {
    if (continueRef) continueRef->WatchVideoAd();
  });
  Ref<GameObject> panelRef = continuePanel;
  decline->GetComponent<Button>()->onClick.AddListener([panelRef] {
    if (panelRef) panelRef->SetActive(false);
  });
}

void prepareSounds() {
  ClipStore& store = clipStore();
  std::lock_guard<std::mutex> hold(store.lock);
  if (store.making.valid() || !store.clips.empty()) return;
  store.making = std::async(std::launch::async, [&store] {
    std::vector<std::pair<std::string, std::shared_ptr<const AudioClip>>> made;
    for (const auto* names : {&effectSoundNames(), &musicSoundNames()})
      for (const std::string& name : *names) made.emplace_back(name, makeSoundClip(name));
    std::lock_guard<std::mutex> done(store.lock);
    for (auto& [name, clip] : made) store.clips.try_emplace(name, std::move(clip));
  });
}

void awaitSounds() {
  ClipStore& store = clipStore();
  std::unique_lock<std::mutex> hold(store.lock);
  if (!store.making.valid()) return;
  std::future<void> making = std::move(store.making);
  hold.unlock();
  making.wait();
}

}  // namespace cc
