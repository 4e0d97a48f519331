#pragma once
// What the game asks the machine about itself: the network, the app's names, the language, the
// screen, and opening an address in the browser or the store. All functions are thread-safe.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

/// How the internet can be reached, as a phone reports it.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct AppInfo {
  /// From the machine's network interfaces: LocalAreaNetwork when one that is up and running, not
  /// the loopback, has an IPv4 or IPv6 address; else NotReachable. A desktop has no carrier
  /// network. The answer is kept for one second of real time, so calling it every frame is cheap;
  /// an override (below) answers at once.
  static NetworkReachability internetReachability();
  /// Replaces the machine's answer (a scenario's `net online|offline`); nullopt gives it back.
  static void overrideReachability(std::optional<NetworkReachability> reachability);

  /// "Cat Crew".
  static std::string productName();
  /// The build's version, "major.minor.patch".
  static std::string version();
  /// The bundle identifier that store addresses are made of; "com.catcrew.game" unless set.
  static std::string identifier();
  /// Sets the bundle identifier (the "app.bundle_id" setting); empty restores the default.
  static void setIdentifier(std::string identifier);
  /// The user's language as a phone engine names it ("English", "French", "ChineseSimplified",
  /// "ChineseTraditional", ...), from LC_ALL, else LC_MESSAGES, else LANG (the first one set and
  /// not empty). C, POSIX or nothing set is "English"; a language without a name is "Unknown".
  static std::string systemLanguage();
  /// "LinuxPlayer".
  static std::string platform();
  /// Opens an address in the system browser or store, when it is a safe one; any other is refused
  /// with a warning. Headless runs only trace it. See services/url_opener.h.
  static void OpenURL(std::string_view url);

  // --- For drivers and tests.

  /// Looks an environment variable up; null when unset.
  using EnvLookup = std::function<const char*(const char* name)>;
  /// systemLanguage() with the variables read through `getenv`.
  static std::string systemLanguageFrom(const EnvLookup& getenv);
  /// Where the machine's answer comes from and the clock that paces its refresh; empty functions
  /// restore the network interfaces and std::chrono::steady_clock. Drops the kept answer.
  static void setReachabilitySource(std::function<NetworkReachability()> probe,
                                    std::function<std::chrono::steady_clock::time_point()> now);
};

/// The screen in pixels. Headless runs use the configured one (1080 × 1920, device scale 2.625,
/// unless the display settings say otherwise); the window sets it from its size. Once the game
/// sets a resolution, that is the screen (the renderer's back buffer) until it sets another.
struct Screen {
  /// Width and height in pixels. [Limit: > 0]
  static int width();
  static int height();
  /// A rectangle in pixels, from the bottom-left corner.
  struct Rect {
    float x, y, width, height;
  };
  /// The part of the screen clear of notches and rounded corners; the whole screen on a desktop.
  static Rect safeArea();
  /// Pixels per density-independent point (2.625 on the reference phone). [Limit: > 0]
  static float deviceScale();
  /// Sets the screen; the safe area becomes the whole screen. Sizes or a scale that are not
  /// positive are refused with a warning and change nothing. A resolution the game set stays
  /// the screen's size; the density still follows.
  static void configure(int width, int height, float deviceScale);

  /// The game's own resolution: the renderer draws a back buffer of width × height pixels and
  /// scales it to the window, which keeps its size. On the desktop `fullScreen` is only kept (the
  /// player's own full-screen choice, F11, holds). Sizes that are not positive, or above 16384,
  /// are refused with a warning.
  static void SetResolution(int width, int height, bool fullScreen);
  /// Whether the game set a resolution, and the full-screen flag it asked for last.
  static bool resolutionSet();
  static bool fullScreen();
  /// Drops the game's resolution: the screen follows the window or the display settings again
  /// at their next configure (a new run in the same process, tests).
  static void clearResolution();
};

}  // namespace cc
