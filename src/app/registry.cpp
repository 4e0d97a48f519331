/*
 * Keeps the table of component and asset types that can be reached by name: what each is called,
 * which fields it shows to a visitor and which of its methods can be called with text arguments.
 * bindOp() wraps a method pointer as an Operation, type() and asset() wrap a class as a table
 * entry, and makeTypes() lists the entries. componentTypes() builds the table on first use and the
 * lookups read it from there; isComponentField() also visits the type's fields with FieldNames to
 * collect their names.
 */
#include "app/registry.h"

#include <charconv>
#include <cmath>
#include <tuple>
#include <type_traits>

#include "ads/admob_manager.h"
#include "engine/audio.h"
#include "engine/canvas.h"
#include "engine/layout_group.h"
#include "engine/rect.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/navigation.h"
#include "shell/debug_manager.h"
#include "shell/debug_panel.h"
#include "shell/fps_counter.h"
#include "shell/loading.h"
#include "shell/options_menu.h"
#include "shell/quality_manager.h"
#include "shell/velmora_config.h"
#include "shell/velmora_manager.h"
#include "game/game_manager.h"
#include "game/cat_controller.h"
#include "game/cube_controller.h"
#include "game/fade_screen.h"
#include "game/level_progress.h"
#include "game/map_swipe.h"
#include "game/money_cat.h"
#include "game/rewarded_continue.h"
#include "game/scroll_to_selected.h"
#include "game/status_bar.h"
#include "game/swipe_control.h"
#include "game/tolvane_controller.h"
#include "platform/tween.h"
#include "shell/pop_message.h"
#include "shell/start_game_signal.h"
#include "sound/audio_manager.h"
#include "online/cross_promo_populate.h"
#include "online/crosspromotion.h"
#include "online/daily_reward.h"
#include "online/firebase_manager.h"
#include "online/gallery_manager.h"
#include "online/rate_us.h"
#include "online/share.h"
#include "online/time_manager.h"
#include "online/track.h"

namespace cc {

namespace {

// Reads one argument into `out`, with the rules picked at compile time from the parameter's type.
// The last branch takes whatever is neither string nor bool, so a parameter type that
// std::from_chars cannot fill stops the build instead of failing during a call.
template <class A>
bool parseArg(const std::string& text, A& out) {
  using T = std::decay_t<A>;
  if constexpr (std::is_same_v<T, std::string>) {
    // Any text fits a string parameter, the empty one included, so this branch cannot fail.
    out = text;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    // The comma sets `out` and then yields true as the result. Only these four spellings count, in
    // lower case: "True" or "yes" is refused.
    if (text == "true" || text == "1") return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
  } else {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars reads "nan" and "inf" as numbers; no operation of the game takes those.
    if constexpr (std::is_floating_point_v<T>)
      if (!std::isfinite(out)) return false;
    // The whole text has to be used up: "3.5" for an int stops at the point, leaving `ptr` short
    // of `end`, and is refused. Empty text and numbers too large for the type fail through `ec`.
    return ec == std::errc() && ptr == end;
  }
}

// Erases the type of a method so that methods with different signatures fit in one map. The
// parameter list is deduced from the pointer, so giving a method another parameter changes how
// many arguments its operation expects with no edit to the table. The pattern has no const, so a
// const method does not match it.
template <class T, class R, class... A>
Operation bindOp(R (T::*method)(A...)) {
  // The closure holds only the method pointer; the component arrives with each call, so one
  // Operation serves every instance of T.
  return [method](Component& c, const std::vector<std::string>& args, std::string* error) {
    // This has to come before the parsing, which indexes `args` without a bounds check and relies
    // on there being one text for each parameter.
    if (args.size() != sizeof...(A)) {
      *error = "takes " + std::to_string(sizeof...(A)) + " argument(s), got " + std::to_string(args.size());
      return false;
    }
    // Decaying turns a `const std::string&` parameter into a std::string held here, giving the
    // parsed value storage that lasts through the call below. The tuple starts its numbers at zero
    // and its bools at false.
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    size_t i = 0;
    // The comma fold runs left to right, and the && skips parseArg, with its i++, once an argument
    // has failed. So `i` stops one past the first bad argument: for two ints given "5" and "x" it
    // ends at 2, and the message names argument 2 'x', counting from 1. A method with no
    // parameters leaves `ok` true.
    std::apply([&](auto&... v) { ((ok = ok && parseArg(args[i++], v)), ...); }, values);
    if (!ok) {
      *error = "argument " + std::to_string(i) + " '" + args[i - 1] + "' does not fit";
      return false;
    }
    // The cast is unchecked, so the caller must pass a component that really is a T: the Operation
    // has to come from the table entry of the component's own type. A method returning a Routine
    // is started as a coroutine on that component, since calling it alone would only hand back the
    // Routine. Other return values are dropped.
    T& target = static_cast<T&>(c);
    if constexpr (std::is_same_v<R, Routine>)
      std::apply([&](auto&... v) { c.StartCoroutine((target.*method)(v...)); }, values);
    else
      std::apply([&](auto&... v) { (target.*method)(v...); }, values);
    // True means that the arguments fitted and the call was made, or the coroutine started. It
    // says nothing about what the method achieved or whether a coroutine has finished.
    return true;
  };
}

// Builds the entry of a component type. T needs a kTypeName, a default constructor and a Fields()
// that accepts a visitor. A type listed without operations gets an empty map, so its fields can
// still be visited though nothing on it can be called.
template <class T>
ComponentType type(std::map<std::string, Operation, std::less<>> ops = {}) {
  return ComponentType{std::string(T::kTypeName),
                       [](FieldVisitor& f) {
                         // A throwaway T is made for each visit, so the fields can be listed with
                         // no live component at hand. The visitor sees default values, and
                         // whatever it writes is lost with the probe.
                         T probe;
                         probe.Fields(f);
                       },
                       false, std::move(ops)};
}

// The counterpart of type() for data assets: the flag is true and there are no operations, since
// an Operation needs a Component to act on.
template <class T>
ComponentType asset() {
  return ComponentType{std::string(T::kTypeName),
                       [](FieldVisitor& f) {
                         // As in type(), the visit works on a temporary and leaves any loaded
                         // asset untouched.
                         T probe;
                         probe.Fields(f);
                       },
                       true, {}};
}

// The one place where a type becomes known by name: a class left out here is not found by
// findComponentType(), and its fields are not recognised by isComponentField(). A method needs its
// own pair as well, whose text is the name callers use and is not tied to the method by the
// compiler, so renaming a method leaves the old text in force.
std::vector<ComponentType> makeTypes() {
  using GM = GameManager;
  using AM = AudioManager;
  // Operation names need to be unique only within a type: VelmoraManager and AdmobManager both
  // have a "ShowBanner". AudioManager's Play needs the cast to say which signature is meant,
  // because bindOp() cannot deduce its parameters from an overloaded name.
  return {
      type<GM>({{"Save", bindOp(&GM::Save)},
                {"Load", bindOp(&GM::Load)},
                {"UpdateUI", bindOp(&GM::UpdateUI)},
                {"AddHouseUnit", bindOp(&GM::AddHouseUnit)},
                {"ResetGame", bindOp(&GM::ResetGame)},
                {"UpgradeCheck", bindOp(&GM::UpgradeCheck)},
                {"SceneFadeOut", bindOp(&GM::SceneFadeOut)},
                {"ActionButton", bindOp(&GM::ActionButton)},
                {"AddCat", bindOp(&GM::AddCat)},
                {"NextButton", bindOp(&GM::NextButton)},
                {"RestartScene", bindOp(&GM::RestartScene)},
                {"SetWinPopUpValues", bindOp(&GM::SetWinPopUpValues)},
                {"PlayRewardVideoX3", bindOp(&GM::PlayRewardVideoX3)},
                {"PlayRewardVideoDoubleProfit", bindOp(&GM::PlayRewardVideoDoubleProfit)},
                {"PlayRewardVideoCatTeam", bindOp(&GM::PlayRewardVideoCatTeam)},
                {"PlayRewardVideoDoubleSpeed", bindOp(&GM::PlayRewardVideoDoubleSpeed)},
                {"DoubleProfitFeedback", bindOp(&GM::DoubleProfitFeedback)},
                {"AddCatTeamRoutine", bindOp(&GM::AddCatTeamRoutine)},
                {"AddCatTeam", bindOp(&GM::AddCatTeam)},
                {"DoubleSpeedFeedback", bindOp(&GM::DoubleSpeedFeedback)},
                {"AddMoneyCatBonus", bindOp(&GM::AddMoneyCatBonus)},
                {"AddMoneyCat", bindOp(&GM::AddMoneyCat)},
                {"CheckRewardedVideoAvailable", bindOp(&GM::CheckRewardedVideoAvailable)},
                {"EndDoubleProfit", bindOp(&GM::EndDoubleProfit)},
                {"SpeedRay", bindOp(&GM::SpeedRay)},
                {"EndDoubleSpeed", bindOp(&GM::EndDoubleSpeed)}}),
      type<AM>({{"Play", bindOp(static_cast<void (AM::*)(const std::string&)>(&AM::Play))},
                {"PlayRandomPitch", bindOp(&AM::PlayRandomPitch)},
                {"PlayMusic", bindOp(&AM::PlayMusic)},
                {"StopMusic", bindOp(&AM::StopMusic)},
                {"StopAllMusic", bindOp(&AM::StopAllMusic)},
                {"StopAllSounds", bindOp(&AM::StopAllSounds)},
                {"PauseAllMusic", bindOp(&AM::PauseAllMusic)},
                {"PauseAllSounds", bindOp(&AM::PauseAllSounds)},
                {"UnPauseAllMusic", bindOp(&AM::UnPauseAllMusic)},
                {"UnPauseAllSounds", bindOp(&AM::UnPauseAllSounds)},
                {"FadeOut", bindOp(&AM::FadeOut)},
                {"FadeIn", bindOp(&AM::FadeIn)},
                {"Mute", bindOp(&AM::Mute)},
                {"Vibration", bindOp(&AM::Vibration)}}),
      type<TolvaneController>({{"SetRibbons", bindOp(&TolvaneController::SetRibbons)},
                               {"CenterScrollToWorld", bindOp(&TolvaneController::CenterScrollToWorld)},
                               {"LevelUp", bindOp(&TolvaneController::LevelUp)},
                               {"LevelUpRoutine", bindOp(&TolvaneController::LevelUpRoutine)},
                               {"WorldUpRoutine", bindOp(&TolvaneController::WorldUpRoutine)},
                               {"WorldButton", bindOp(&TolvaneController::WorldButton)},
                               {"PauseGame", bindOp(&TolvaneController::PauseGame)},
                               {"Pause", bindOp(&TolvaneController::Pause)},
                               {"ContinueGame", bindOp(&TolvaneController::ContinueGame)}}),
      type<ScrollToSelected>(),
      type<CatController>(),
      type<CubeController>(),
      type<PopMessage>({{"Show", bindOp(&PopMessage::Show)}}),
      type<VelmoraManager>({{"CallInterstitial", bindOp(&VelmoraManager::CallInterstitial)},
                            {"ShowBanner", bindOp(&VelmoraManager::ShowBanner)},
                            {"HideBanner", bindOp(&VelmoraManager::HideBanner)},
                            {"ShowRewardVideo", bindOp(&VelmoraManager::ShowRewardVideo)},
                            {"HasVideo", bindOp(&VelmoraManager::HasVideo)},
                            {"CheckInternet", bindOp(&VelmoraManager::CheckInternet)},
                            {"OpenSettings", bindOp(&VelmoraManager::OpenSettings)},
                            {"SetAppStates", bindOp(&VelmoraManager::SetAppStates)},
                            {"MoreGamesButtonSwitch", bindOp(&VelmoraManager::MoreGamesButtonSwitch)},
                            {"PrivacyPolicy", bindOp(&VelmoraManager::PrivacyPolicy)},
                            {"RateUs", bindOp(&VelmoraManager::RateUs)},
                            {"ExitApp", bindOp(&VelmoraManager::ExitApp)}}),
      type<AdmobManager>({{"RequestBanner", bindOp(&AdmobManager::RequestBanner)},
                          {"ShowBanner", bindOp(&AdmobManager::ShowBanner)},
                          {"HideBanner", bindOp(&AdmobManager::HideBanner)},
                          {"InterstitialIsLoaded", bindOp(&AdmobManager::InterstitialIsLoaded)},
                          {"RequestSplashInterstitial", bindOp(&AdmobManager::RequestSplashInterstitial)},
                          {"RequestInterstitial", bindOp(&AdmobManager::RequestInterstitial)},
                          {"RequestRewardBasedVideo", bindOp(&AdmobManager::RequestRewardBasedVideo)},
                          {"ShowSplashInterstitial", bindOp(&AdmobManager::ShowSplashInterstitial)},
                          {"ShowInterstitial", bindOp(&AdmobManager::ShowInterstitial)},
                          {"RewardUser", bindOp(&AdmobManager::RewardUser)},
                          {"ShowRewardBasedVideo", bindOp(&AdmobManager::ShowRewardBasedVideo)},
                          {"HasVideo", bindOp(&AdmobManager::HasVideo)}}),
      type<RewardedContinue>({{"WatchVideoAd", bindOp(&RewardedContinue::WatchVideoAd)},
                              {"CloseRewardContinue", bindOp(&RewardedContinue::CloseRewardContinue)},
                              {"GoTimer", bindOp(&RewardedContinue::GoTimer)},
                              {"PlayTick", bindOp(&RewardedContinue::PlayTick)}}),
      type<MoneyCat>({{"GoHome", bindOp(&MoneyCat::GoHome)}}),
      type<Loading>(),
      type<FPSCounter>(),
      type<QualityManager>(),
      type<DebugManager>({{"OpenDebug", bindOp(&DebugManager::OpenDebug)},
                          {"fpsQualityToogle", bindOp(&DebugManager::fpsQualityToogle)},
                          {"ToggleDebugPanel", bindOp(&DebugManager::ToggleDebugPanel)}}),
      type<DebugPanel>({{"SetTimeScale", bindOp(&DebugPanel::SetTimeScale)},
                        {"AddMoney", bindOp(&DebugPanel::AddMoney)},
                        {"FinishHouse", bindOp(&DebugPanel::FinishHouse)},
                        {"AskReset", bindOp(&DebugPanel::AskReset)},
                        {"ConfirmReset", bindOp(&DebugPanel::ConfirmReset)},
                        {"CancelReset", bindOp(&DebugPanel::CancelReset)},
                        {"Close", bindOp(&DebugPanel::Close)}}),
      type<OptionsMenu>({{"FullScreen", bindOp(&OptionsMenu::FullScreen)},
                         {"QualityUp", bindOp(&OptionsMenu::QualityUp)},
                         {"QualityDown", bindOp(&OptionsMenu::QualityDown)}}),
      type<Animator>(),
      asset<VelmoraConfig>(),
      type<StatusBar>({{"SetMaxValue", bindOp(&StatusBar::SetMaxValue)},
                       {"Add", bindOp(&StatusBar::Add)},
                       {"Reset", bindOp(&StatusBar::Reset)},
                       {"SetLevel", bindOp(&StatusBar::SetLevel)}}),
      type<FadeScreen>({{"FadeOut", bindOp(&FadeScreen::FadeOut)},
                        {"FadeIn", bindOp(&FadeScreen::FadeIn)},
                        {"StartFade", bindOp(&FadeScreen::StartFade)}}),
      type<SwipeControl>({{"FindSwipeDirection", bindOp(&SwipeControl::FindSwipeDirection)}}),
      type<LevelProgress>(),
      type<MapSwipe>(),
      type<StartGameSignal>({{"LoadGame", bindOp(&StartGameSignal::LoadGame)}}),
      type<AudioSource>(),
      type<Rigidbody>(),
      type<BoxCollider>(),
      type<NavMeshAgent>(),
      type<Camera>(),
      type<Text>(),
      type<Button>({{"Press", bindOp(&Button::Press)}}),
      type<Image>(),
      type<Slider>(),
      type<RectTransform>(),
      type<Canvas>(),
      type<ScrollRect>(),
      type<Crosspromotion>({{"OpenURL", bindOp(&Crosspromotion::OpenURL)}}),
      type<CrossPromoPopulate>(),
      type<RateUs>({{"RateButton", bindOp(&RateUs::RateButton)},
                    {"RatePopup", bindOp(&RateUs::RatePopup)},
                    {"StarsButton", bindOp(&RateUs::StarsButton)},
                    {"RateSubmit", bindOp(&RateUs::RateSubmit)},
                    {"SendFeedback", bindOp(&RateUs::SendFeedback)},
                    {"DoAnimation", bindOp(&RateUs::DoAnimation)}}),
      type<Track>(),
      type<Share>({{"ShareButton", bindOp(&Share::ShareButton)}, {"ShareUnlock", bindOp(&Share::ShareUnlock)}}),
      type<TimeManager>({{"getTime", bindOp(&TimeManager::getTime)}}),
      type<DailyReward>({{"rewardClicked", bindOp(&DailyReward::rewardClicked)},
                         {"GetRemainingTime", bindOp(&DailyReward::GetRemainingTime)}}),
      type<GalleryManager>({{"InstaLike", bindOp(&GalleryManager::InstaLike)}, {"FBLike", bindOp(&GalleryManager::FBLike)}}),
      type<FirebaseManager>(),
      type<InputField>(),
      type<HorizontalLayoutGroup>(),
      type<AuthoredTween>({{"DORestart", bindOp(&AuthoredTween::DORestart)},
                           {"DOPlayBackwards", bindOp(&AuthoredTween::DOPlayBackwards)},
                           {"DOPlayForward", bindOp(&AuthoredTween::DOPlayForward)}}),
  };
}

/// Collects field names.
class FieldNames : public FieldVisitor {
 public:
  // Holds copies, because the string_views are only lent for the length of each call. Names stay
  // in the order in which Fields() reports them.
  std::vector<std::string> names;
  // The overrides differ only in the kind of field they receive. They record the name and leave
  // the value alone, so a visit changes nothing. A kind added to FieldVisitor needs an override
  // here too, or its names will not be collected.
  void field(std::string_view n, int&) override { names.emplace_back(n); }
  void field(std::string_view n, float&) override { names.emplace_back(n); }
  void field(std::string_view n, bool&) override { names.emplace_back(n); }
  void field(std::string_view n, std::string&) override { names.emplace_back(n); }
  // The pointer is never followed, so a reference that is null, as it may well be on a fresh
  // probe, is still listed by name.
  void object(std::string_view n, const GameObject*) override { names.emplace_back(n); }
  void label(std::string_view n, const Text*) override { names.emplace_back(n); }
  void objectList(std::string_view n, const std::vector<const GameObject*>&) override { names.emplace_back(n); }
  void number(std::string_view n, double&) override { names.emplace_back(n); }
  // Only the name is kept; the text of a secret is neither read nor copied.
  void secret(std::string_view n, std::string&) override { names.emplace_back(n); }
};

}  // namespace

const std::vector<ComponentType>& componentTypes() {
  // Built on the first call, which the language makes safe when threads race to it, and kept until
  // the program ends. The vector is const and never grows, so pointers to its elements stay valid.
  static const std::vector<ComponentType> types = makeTypes();
  return types;
}

// A linear search by exact, case-sensitive name. The result points into the static table: callers
// do not own it and may keep it.
const ComponentType* findComponentType(std::string_view name) {
  for (const ComponentType& t : componentTypes())
    if (t.name == name) return &t;
  return nullptr;
}

// Tells whether `key` has the form TYPE.FIELD with both halves known to the table. Assets count as
// well as components, since both kinds of entry can be visited.
bool isComponentField(std::string_view key) {
  // The split is at the first dot, so the type name cannot contain one while the field name may:
  // "T.a.b" looks in type T for a field called "a.b".
  size_t dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  const ComponentType* t = findComponentType(key.substr(0, dot));
  if (!t) return false;
  FieldNames names;
  // Constructs a probe and gathers all its names again on each call, as nothing is cached. That
  // suits occasional checks of a key better than work done every frame.
  t->visitFields(names);
  for (const std::string& n : names.names)
    if (n == key.substr(dot + 1)) return true;
  // The type exists but has no such field. The caller gets the same false as for a missing dot or
  // an unknown type, and cannot tell the three apart.
  return false;
}

}  // namespace cc
