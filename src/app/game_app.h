#pragma once
// One run of the game, set up the same way for the window, a headless run, a scenario and the
// benchmarks: settings, directories, the log and its trace, the preferences store, the audio
// output, the runtime and its scenes.
//
// Settings are merged in this order, later winning: the settings supplied with the app, the
// user's `settings.toml` in the config directory, `--config FILE`, the environment (secrets),
// `--set key=value`. A key `Type.field` also sets that field on every component of that type a
// scene or template builds.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/test_ad_screen.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/player_options.h"
#include "core/settings.h"
#include "core/trace.h"
#include "engine/audio_backend.h"
#include "engine/runtime.h"
#include "services/analytics_sink.h"
#include "services/http_client.h"
#include "services/local_ads_sdk.h"
#include "services/mail_client.h"
#include "services/prefs_store.h"

namespace cc {

struct AppOptions {
  std::optional<std::filesystem::path> dataDir;     ///< --data: replaces the XDG data directory
  std::optional<std::filesystem::path> configFile;  ///< --config
  std::vector<std::string> assignments;             ///< --set key=value, in order
  bool window = false;                              ///< the window's sound output and a log file
  /// Opens the window's sound output (backends/openal/, wired by main so that nothing else links
  /// a backend); nullptr or unset: the null output.
  std::function<std::unique_ptr<AudioBackend>()> openAudio;
  bool autoplay = false;                            ///< the player bot plays
  bool verbose = false;                             ///< --verbose: every log line on stderr
  uint64_t seed = 1;
  /// Reads the player's options (options.toml in the config folder) after the user's settings
  /// and before --config, and writes them back when the player changes one: the window's own
  /// runs. Headless runs, scenarios and screenshots keep the choices in memory only.
  bool rememberPlayerOptions = false;
};

/// The player's options file in a config folder.
std::filesystem::path playerOptionsPath(const std::filesystem::path& configDir);

/// The preferences store's file in a data directory; the save commands open the same one.
std::filesystem::path prefsStorePath(const std::filesystem::path& dataDir);

class GameApp {
 public:
  GameApp();
  /// Ends the run. When it ends because quitting was asked for (`Application::Quit`, the window
  /// closed, SIGTERM), the scene hears the app go to the background first, as on a phone.
  ~GameApp();

  /// From now on SIGTERM asks the running game to quit at its next frame, as closing the window
  /// does. For the headless drivers; in the window SDL turns SIGTERM into a window close itself.
  static void quitOnTermination();

  /// Sets everything up. False with a message naming the file and line when a settings file does
  /// not parse; the program then stops.
  bool init(const AppOptions& options, std::string* error);

  Runtime& runtime() { return *runtime_; }
  Settings& settings() { return settings_; }
  Trace& trace() { return trace_; }
  PrefsStore& prefs() { return *prefs_; }
  const AppPaths& paths() const { return paths_; }
  LocalAdsSdk& ads() { return *ads_; }

  /// Applies `key=value` as `--set` does (a scenario's `config`), and with the same effect as the
  /// settings file: the services' settings (ads, display, log level, links, the network's
  /// time-outs, certificate authorities, mail server and `net.offline`) take it at once, and a
  /// `Type.field` key sets that field on what scenes build from then on. False with *error, and
  /// the setting as it was, when it does not fit: a wrong type, or a service's number out of its
  /// range (`ads.latency` 0 to 3600 s, `display.width` 1 to 16384 pixels; init checks the same).
  bool assign(const std::string& key, const std::string& value, std::string* error);
  /// A cold start at the start scene.
  void boot();
  /// The player bot plays (from the next frame) or stops.
  void setAutoplay(bool on);
  const Autoplay* autoplay() const { return autoplay_.get(); }

  /// A choice from the game's settings panel (AppSettings::SetPlayerChoice): "window.fullscreen"
  /// true/false or "quality.fixed" -1 to 5. The setting takes it at once, the full-screen listener
  /// hears of it, and a remembering run writes the options file. False with a warning otherwise.
  bool setPlayerChoice(std::string_view key, std::string_view value);
  /// Who switches the window when the player's full-screen choice changes (the desktop driver,
  /// for as long as its window is open); empty: nobody.
  void setFullScreenListener(std::function<void(bool)> listener) { fullScreenListener_ = std::move(listener); }
  /// The window's size as the player left it, in window pixels; a remembering run writes it to
  /// the options file when it differs from what is there. Sizes out of range are not kept.
  void rememberWindowSize(int width, int height);
  const PlayerOptions& playerOptions() const { return playerOptions_; }

 private:
  void warnUnknownSettings();
  /// Hands the services the settings they read (the screen, the ads SDK, links, the log level).
  void applyServiceSettings();
  void applyFieldSettings(std::string_view type, const std::function<void(FieldVisitor&)>& visitFields);
  /// The network's settings, with the defaults where a time-out is not a positive number.
  struct NetSettings {
    std::string caFile;
    double connectTimeout = 10, timeout = 30;  // seconds
  };
  NetSettings netSettings() const;
  MailClientOptions mailOptions(const NetSettings& net) const;
  /// Writes the options file when this run remembers them; a failure is a warning.
  void savePlayerOptions();

  Settings settings_;
  std::set<std::string> knownKeys_, warned_;
  AppPaths paths_;
  Trace trace_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<AudioBackend> audio_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<LocalAdsSdk> ads_;
  TestAdScreen adScreen_;
  std::unique_ptr<AnalyticsSink> analytics_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<MailClient> mail_;
  std::unique_ptr<Autoplay> autoplay_;
  int logListener_ = 0;
  bool window_ = false, verbose_ = false;
  std::optional<LogLevel> stderrLevel_;  // what the log was last configured with
  std::optional<bool> appliedOffline_;    // `net.offline` as last applied
  PlayerOptions playerOptions_;
  bool rememberOptions_ = false;
  std::function<void(bool)> fullScreenListener_;
};

}  // namespace cc
