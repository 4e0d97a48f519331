#include "app/game_app.h"

#include "app/field_json.h"
#include "app/registry.h"
#include "default_settings.h"
#include "scenes/scenes.h"
#include "services/log.h"

namespace cc {

GameApp::GameApp() {
  logListener_ = log::addListener([](LogLevel level, std::string_view text) {
    TraceRecord("log").add("level", log::levelName(level)).add("text", text).emit();
  });
}

GameApp::~GameApp() {
  runtime_.reset();  // scene objects first: they hold audio voices and may still save
  audio_.reset();
  prefs_.reset();
  log::removeListener(logListener_);
}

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
  if (options.configFile && !settings_.loadFile(*options.configFile, error)) return false;
  for (const std::string& message : settings_.applyEnvironment()) log::warning(message);
  for (const std::string& assignment : options.assignments)
    if (!settings_.assign(assignment, error)) return false;

  LogLevel stderrLevel = log::parseLevel(settings_.getString("log.level", "warning")).value_or(LogLevel::Warning);
  if (options.window)
    log::configure(paths_.state / "catcrew.log", stderrLevel);
  else
    log::configure(std::nullopt, stderrLevel);
  warnUnknownSettings();

  std::filesystem::create_directories(paths_.data, ec);
  prefs_ = PrefsStore::open(paths_.data / "prefs.sqlite", [](const std::string& e) { log::error(e); });
  if (!prefs_) prefs_ = PrefsStore::openInMemory([](const std::string& e) { log::error(e); });

  if (options.window && settings_.getString("audio.backend", "openal") == "openal")
    audio_ = makeOpenALAudioBackend([](const std::string& w) { log::warning(w); });
  if (!audio_) audio_ = makeNullAudioBackend();

  runtime_->setPrefs(prefs_.get());
  runtime_->setAudio(audio_.get());
  runtime_->seed(options.seed);
  runtime_->addRenderHook([this] { audio_->update(runtime_->unscaledDeltaTime()); });
  runtime_->onComponentBuilt = [this](Component& c) { applyFieldSettings(c); };
  registerScenes(*runtime_);
  return true;
}

bool GameApp::assign(const std::string& key, const std::string& value, std::string* error) {
  if (!settings_.assign(key + "=" + value, error)) return false;
  warnUnknownSettings();
  return true;
}

void GameApp::boot() { runtime_->loadNow(kStartSceneIndex); }

void GameApp::warnUnknownSettings() {
  for (const std::string& key : settings_.unknownKeys([this](std::string_view k) {
         return knownKeys_.count(std::string(k)) || isComponentField(k);
       })) {
    if (warned_.insert(key).second) log::warning("Unknown setting " + key + " is ignored");
  }
}

void GameApp::applyFieldSettings(Component& component) {
  std::string prefix = std::string(component.typeName()) + ".";
  for (const std::string& key : settings_.keys()) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    if (!setComponentField(component, std::string_view(key).substr(prefix.size()), *settings_.get(key)))
      if (warned_.insert(key).second) log::warning("Setting " + key + " does not fit the field's type");
  }
}

}  // namespace cc
