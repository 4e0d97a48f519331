#include "app/game_app.h"

#include <csignal>
#include <cstdlib>
#include <limits>

#include "app/field_json.h"
#include "app/numbers.h"
#include "app/registry.h"
#include "core/log.h"
#include "default_settings.h"
#include "platform/application.h"
#include "engine/input.h"
#include "engine/quality_settings.h"
#include "scenes/key_bindings.h"
#include "scenes/scenes.h"
#include "services/localization.h"
#include "services/url_opener.h"

namespace cc {

std::filesystem::path prefsStorePath(const std::filesystem::path& dataDir) { return dataDir / "prefs.sqlite"; }

std::filesystem::path playerOptionsPath(const std::filesystem::path& configDir) { return configDir / "options.toml"; }

namespace {

// Set by the SIGTERM handler, read at every frame's input step.
volatile std::sig_atomic_t terminationAsked = 0;

extern "C" void onTermination(int) { terminationAsked = 1; }

}  // namespace

void GameApp::quitOnTermination() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

namespace {

/// Whether OpenAL can find anything to play on: a sound server's socket or an ALSA card. Without
/// either, opening it only fills stderr with ALSA's complaints before it fails.
bool soundOutputPossible() {
  if (const char* drivers = std::getenv("ALSOFT_DRIVERS"); drivers && *drivers) return true;  // the user chose
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::filesystem::path dir(runtime);
    if (std::filesystem::exists(dir / "pulse" / "native", ec) || std::filesystem::exists(dir / "pipewire-0", ec))
      return true;
  }
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec))
    if (entry.path().filename().string().rfind("pcm", 0) == 0) return true;
  return false;
}

}  // namespace

GameApp::GameApp() {
  logListener_ = log::addListener([](LogLevel level, std::string_view text) {
    TraceRecord("log").add("level", log::levelName(level)).add("text", text).emit();
  });
}

GameApp::~GameApp() {
  // Quitting is leaving the app, as on a phone, where the app is paused on its way out: the shell
  // stores "loading" = 1 then, and the next cold start shows the loading canvas and the splash.
  if (runtime_ && runtime_->quitRequested) runtime_->setApplicationPaused(true);
  // The services' threads stop first, so nothing posts to a runtime that is going; then the scene
  // objects, which hold audio voices and ad objects and may still save.
  ads_.reset();
  analytics_.reset();
  mail_.reset();
  http_.reset();
  runtime_.reset();
  audio_.reset();
  prefs_.reset();
  log::removeListener(logListener_);
}

namespace {

/// The services' numbers that have a sensible range, with it: a latency of 10^308 seconds or a
/// screen -5 pixels wide is a typing error, refused as the scenario's own commands refuse it.
struct SettingRange {
  const char* key;
  double min, max;
};
constexpr SettingRange kServiceRanges[] = {
    {"ads.latency", 0, 3600},         {"ads.video_seconds", 0, 3600},
    {"display.width", 1, 16384},      {"display.height", 1, 16384},
    {"display.device_scale", 0.1, 20}, {"net.connect_timeout", 0, 3600},
    {"net.timeout", 0, 3600},          {"mail.smtp_port", 1, 65535}};

/// False with *error ("ads.latency must be a number from 0 to 3600") for the first setting out
/// of its range, or for a log level that is not one of the three words. A value of the wrong
/// type was refused when it was read.
bool serviceSettingsInRange(const Settings& settings, std::string* error) {
  for (const SettingRange& range : kServiceRanges) {
    const double value = settings.getFloat(range.key, range.min);
    if (!(value >= range.min && value <= range.max)) {
      if (error) *error = numberRangeMessage(range.key, range.min, range.max);
      return false;
    }
  }
  // A misspelt level would otherwise leave stderr at "error" without a word.
  if (!log::parseLevel(settings.getString("log.level", "error"))) {
    if (error) *error = "log.level must be one of \"info\", \"warning\" or \"error\"";
    return false;
  }
  return true;
}

}  // namespace

bool GameApp::init(const AppOptions& options, std::string* error) {
  // The runtime comes first so that whatever set-up logs (a damaged store) reaches the trace.
  runtime_ = std::make_unique<Runtime>();
  runtime_->setTrace(&trace_);
  if (!settings_.loadText(kDefaultSettingsToml, "settings supplied with the app", error)) return false;
  for (const std::string& key : settings_.keys()) knownKeys_.insert(key);

  paths_ = resolveAppPaths(options.dataDir);
  std::error_code ec;
  if (std::filesystem::path user = paths_.config / "settings.toml"; std::filesystem::exists(user, ec))
    if (!settings_.loadFile(user, error)) return false;
  // The player's own choices come after the user's settings file and before anything given for
  // this one run (--config, --set, --size).
  std::string optionsWarning;
  rememberOptions_ = options.rememberPlayerOptions;
  if (rememberOptions_) {
    playerOptions_ = readPlayerOptions(playerOptionsPath(paths_.config), &optionsWarning);
    if (playerOptions_.qualityFixed) settings_.set("quality.fixed", int64_t{*playerOptions_.qualityFixed});
    if (playerOptions_.fullScreen) settings_.set("window.fullscreen", *playerOptions_.fullScreen);
    if (playerOptions_.windowWidth && playerOptions_.windowHeight) {
      settings_.set("window.width", int64_t{*playerOptions_.windowWidth});
      settings_.set("window.height", int64_t{*playerOptions_.windowHeight});
    }
  }
  if (options.configFile && !settings_.loadFile(*options.configFile, error)) return false;
  for (const std::string& message : settings_.applyEnvironment()) log::warning(message);
  for (const std::string& assignment : options.assignments)
    if (!settings_.assign(assignment, error)) return false;
  if (!serviceSettingsInRange(settings_, error)) return false;

  window_ = options.window;
  verbose_ = options.verbose;
  // A resolution an earlier run in this process chose is not this run's.
  Screen::clearResolution();
  applyServiceSettings();
  runtime_->system<QualityState>().configure(settings_);
  warnUnknownSettings();
  if (!optionsWarning.empty()) log::warning(optionsWarning);

  // Before any thread starts: choosing the catalogue sets the process's LANGUAGE.
  std::string why;
  if (!selectLanguage(catalogueDirectory(), AppInfo::systemLanguage(), &why)) log::info(why);

  std::filesystem::create_directories(paths_.data, ec);
  prefs_ = PrefsStore::open(prefsStorePath(paths_.data), [](const std::string& e) { log::error(e); },
                            {.logWarning = [](const std::string& w) { log::warning(w); }});
  if (!prefs_) prefs_ = PrefsStore::openInMemory([](const std::string& e) { log::error(e); });

  if (options.window && options.openAudio && settings_.getString("audio.backend", "openal") == "openal") {
    if (soundOutputPossible())
      audio_ = options.openAudio();
    else
      log::info("audio: no sound card and no sound server; playing without sound");
  }
  if (!audio_) audio_ = makeNullAudioBackend();

  runtime_->setPrefs(prefs_.get());
  runtime_->setAudio(audio_.get());
  runtime_->seed(options.seed);
  runtime_->addRenderHook([this] { audio_->update(runtime_->unscaledDeltaTime()); });
  runtime_->onComponentBuilt = [this](Component& c) {
    applyFieldSettings(c.typeName(), [&c](FieldVisitor& f) { c.Fields(f); });
  };
  runtime_->onAssetBuilt = [this](Asset& a) {
    applyFieldSettings(a.typeName(), [&a](FieldVisitor& f) { a.Fields(f); });
  };
  runtime_->settingLookup = [this](std::string_view key) {
    return settings_.has(key) ? settings_.getString(key, "") : std::string();
  };
  runtime_->playerChoice = [this](std::string_view key, std::string_view value) { return setPlayerChoice(key, value); };

  AppInfo::overrideReachability(std::nullopt);
  UrlOpener::setHeadless(!options.window);
  ads_ = std::make_unique<LocalAdsSdk>();
  applyServiceSettings();
  runtime_->addInputHook([this] { ads_->advance(runtime_->realTime()); });
  runtime_->addInputHook([this] {
    if (terminationAsked) runtime_->quitRequested = true;
  });
  analytics_ = std::make_unique<AnalyticsSink>(paths_.data / "analytics.jsonl");

  // The network services. Headless runs wait for their answers before each frame, so a scenario
  // replays the same on a fast or a slow machine; the window never waits.
  const NetSettings net = netSettings();
  http_ = std::make_unique<HttpClient>(HttpClientOptions{
      .caFile = net.caFile,
      .connectTimeout = net.connectTimeout,
      .timeout = net.timeout,
      .waitForTransfers = !options.window,
      .online = [] { return AppInfo::internetReachability() != NetworkReachability::NotReachable; }});
  MailClientOptions mail = mailOptions(net);
  mail.waitForSends = !options.window;
  mail_ = std::make_unique<MailClient>(std::move(mail));
  runtime_->addInputHook([this] {
    http_->pump();
    mail_->pump();
  });

  runtime_->addPreUpdateHook([this] {
    if (autoplay_) autoplay_->step(*runtime_, ads_.get());
  });
  setAutoplay(options.autoplay);

  registerScenes(*runtime_);
  Input::SetKeyHandler(HandleGameKey);
  Input::SetCover({.pointer = [this](Input::PointerPhase phase,
                                     glm::vec2 at) { return ads_ && adScreen_.pointer(*ads_, phase, at); },
                   .key = [this](std::string_view key) { return ads_ && adScreen_.key(*ads_, key); },
                   .open = [this] { return ads_ && ads_->adOpen(); }});
  return true;
}

GameApp::NetSettings GameApp::netSettings() const {
  NetSettings net;
  net.connectTimeout = settings_.getFloat("net.connect_timeout", 10);
  net.timeout = settings_.getFloat("net.timeout", 30);
  if (!(net.connectTimeout > 0)) net.connectTimeout = 10;
  if (!(net.timeout > 0)) net.timeout = 30;
  net.caFile = settings_.getString("net.ca_file", "");
  return net;
}

MailClientOptions GameApp::mailOptions(const NetSettings& net) const {
  return MailClientOptions{.host = settings_.getString("mail.smtp_host", ""),
                           .port = static_cast<long>(settings_.getInt("mail.smtp_port", 587)),
                           .caFile = net.caFile,
                           .connectTimeout = net.connectTimeout,
                           .timeout = net.timeout};
}

bool GameApp::assign(const std::string& key, const std::string& value, std::string* error) {
  const std::optional<SettingValue> before = settings_.get(key);
  if (!settings_.assign(key + "=" + value, error)) return false;
  if (!serviceSettingsInRange(settings_, error)) {
    if (before)
      settings_.set(key, *before);
    else
      settings_.erase(key);
    return false;
  }
  applyServiceSettings();
  // The presets and the starting knobs, as the settings file would give them; `quality.fixed`
  // is the governor's to read and leaves the knobs in force alone.
  if (key.rfind("render.", 0) == 0 || (key.rfind("quality.", 0) == 0 && key != "quality.fixed"))
    runtime_->system<QualityState>().configure(settings_);
  warnUnknownSettings();
  return true;
}

void GameApp::applyServiceSettings() {
  LogLevel stderrLevel = verbose_ ? LogLevel::Info
                                  : log::parseLevel(settings_.getString("log.level", "error")).value_or(LogLevel::Error);
  if (stderrLevel != stderrLevel_) {
    log::configure(window_ ? std::optional(paths_.state / "catcrew.log") : std::nullopt, stderrLevel);
    stderrLevel_ = stderrLevel;
  }
  Screen::configure(static_cast<int>(settings_.getInt("display.width", 1080)),
                    static_cast<int>(settings_.getInt("display.height", 1920)),
                    static_cast<float>(settings_.getFloat("display.device_scale", 2.625)));
  AppInfo::setIdentifier(settings_.getString("app.bundle_id", "com.catcrew.game"));
  UrlOpener::setStoreWebUrl(settings_.getString("shell.store_web_url", ""));
  // The network's settings reach the transfers and mails started from now on. `net.offline` is
  // applied when it changes, so a scenario's `net online|offline` keeps its word in between.
  if (http_ && mail_) {
    const NetSettings net = netSettings();
    http_->configure(net.caFile, net.connectTimeout, net.timeout);
    mail_->configure(mailOptions(net));
  }
  if (const bool offline = settings_.getBool("net.offline", false); offline != appliedOffline_) {
    if (appliedOffline_.has_value() || offline)
      AppInfo::overrideReachability(offline ? std::optional(NetworkReachability::NotReachable) : std::nullopt);
    appliedOffline_ = offline;
  }
  if (ads_) {
    ads_->setLatency(settings_.getFloat("ads.latency", 0.5));
    // A person in the window watches the video's countdown; a headless run has nobody to watch,
    // and its videos count down only where the settings ask for it.
    const bool autoComplete = !window_ && settings_.getBool("ads.auto_complete", true);
    ads_->setAutoComplete(autoComplete);
    ads_->setVideoSeconds(window_ || !autoComplete ? settings_.getFloat("ads.video_seconds", 5)
                                                   : std::numeric_limits<double>::infinity());
    ads_->setDeviceScale(Screen::deviceScale());
  }
}

bool GameApp::setPlayerChoice(std::string_view key, std::string_view value) {
  const std::string shown = std::string(key) + " = " + std::string(value);
  if (key == "quality.fixed") {
    std::optional<int64_t> level = parseWholeIn(value, PlayerOptions::kAutoQuality, PlayerOptions::kMaxQuality);
    if (!level) {
      log::warning("Player option " + shown + " is not -1 (automatic) or a level from 0 to 5");
      return false;
    }
    settings_.set(key, *level);
    playerOptions_.qualityFixed = static_cast<int>(*level);
  } else if (key == "window.fullscreen") {
    if (value != "true" && value != "false") {
      log::warning("Player option " + shown + " is not true or false");
      return false;
    }
    const bool on = value == "true";
    settings_.set(key, on);
    playerOptions_.fullScreen = on;
    if (fullScreenListener_) fullScreenListener_(on);
  } else {
    log::warning("Player option " + std::string(key) + " is not one the player chooses");
    return false;
  }
  log::info("Player option " + shown);
  savePlayerOptions();
  return true;
}

void GameApp::rememberWindowSize(int width, int height) {
  const auto fits = [](int side) { return side >= PlayerOptions::kMinWindowSide && side <= PlayerOptions::kMaxWindowSide; };
  if (!fits(width) || !fits(height)) return;
  if (playerOptions_.windowWidth == width && playerOptions_.windowHeight == height) return;
  playerOptions_.windowWidth = width;
  playerOptions_.windowHeight = height;
  savePlayerOptions();
}

void GameApp::savePlayerOptions() {
  if (!rememberOptions_) return;
  if (std::string error; !writePlayerOptions(playerOptionsPath(paths_.config), playerOptions_, &error))
    log::warning(error + "; the choice holds for this run only");
}

void GameApp::boot() { runtime_->loadNow(kStartSceneIndex); }

void GameApp::setAutoplay(bool on) {
  if (on && !autoplay_) {
    autoplay_ = std::make_unique<Autoplay>();
    // The window's demo is watched: a boost video at most every half minute of play.
    if (window_) autoplay_->videoGap = 30;
  }
  if (!on) autoplay_.reset();
}

void GameApp::warnUnknownSettings() {
  for (const std::string& key : settings_.unknownKeys([this](std::string_view k) {
         return knownKeys_.count(std::string(k)) || isComponentField(k);
       })) {
    if (warned_.insert(key).second) log::warning("Unknown setting " + key + " is ignored");
  }
}

void GameApp::applyFieldSettings(std::string_view type, const std::function<void(FieldVisitor&)>& visitFields) {
  std::string prefix = std::string(type) + ".";
  for (const std::string& key : settings_.keysStartingWith(prefix)) {
    if (!setField(visitFields, std::string_view(key).substr(prefix.size()), *settings_.get(key)))
      if (warned_.insert(key).second) log::warning("Setting " + key + " does not fit the field's type");
  }
}

}  // namespace cc
