/*
 * Answers questions about the app and its device from process-wide state: network reachability,
 * names, the system language and the screen. Reachability, the identifier and the screen each keep
 * their values behind their own mutex, so getters and setters may be called from different
 * threads. Reachability is kept for a second between probes, and an override takes precedence over
 * it. The language is worked out afresh from the environment on every call. The screen takes its
 * size from configure until SetResolution pins one.
 */
#include "platform/application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "services/url_opener.h"
#include "version.h"  // Required for: CATCREW_VERSION, made by the build

namespace cc {

// --- Network reachability.

namespace {

// Looks for one interface that is up, running, not loopback and holds an IPv4 or IPv6 address. It
// sends nothing, so a local network without internet access counts as reachable too.
NetworkReachability interfacesReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  NetworkReachability result = NetworkReachability::NotReachable;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    const unsigned flags = i->ifa_flags;
    // The address can be null for an interface that has none, so it is tested before the family is
    // read.
    if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) || !i->ifa_addr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family == AF_INET || family == AF_INET6) {
      result = NetworkReachability::ReachableViaLocalAreaNetwork;
      // Leaves the loop instead of returning, so the list is still freed below.
      break;
    }
  }
  freeifaddrs(list);
  return result;
}

// An empty `probe` means the interface scan and an empty `now` means the steady clock. `keptAt`
// has a meaning only while `kept` holds a value.
struct ReachabilityState {
  std::mutex mutex;
  std::optional<NetworkReachability> override;
  std::function<NetworkReachability()> probe;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::optional<NetworkReachability> kept;
  std::chrono::steady_clock::time_point keptAt;
};

ReachabilityState& reachability() {
  static ReachabilityState s;
  return s;
}

// Interfaces come and go slowly; the game asks every frame.
constexpr std::chrono::seconds kReachabilityRefresh{1};

}  // namespace

// With an answer kept at 10.0 s, a call at 10.5 s returns it again and a call at 11.0 s probes
// anew. The probe and the clock run with the mutex held, so neither may call back into these
// reachability functions.
NetworkReachability AppInfo::internetReachability() {
  ReachabilityState& s = reachability();
  const std::lock_guard lock(s.mutex);
  if (s.override) return *s.override;
  const auto now = s.now ? s.now() : std::chrono::steady_clock::now();
  if (!s.kept || now - s.keptAt >= kReachabilityRefresh) {
    s.kept = s.probe ? s.probe() : interfacesReachability();
    s.keptAt = now;
  }
  return *s.kept;
}

// An empty value lifts the override; the kept answer is untouched by it and serves again until its
// second is over.
void AppInfo::overrideReachability(std::optional<NetworkReachability> value) {
  const std::lock_guard lock(reachability().mutex);
  reachability().override = value;
}

void AppInfo::setReachabilitySource(std::function<NetworkReachability()> probe,
                                    std::function<std::chrono::steady_clock::time_point()> now) {
  ReachabilityState& s = reachability();
  const std::lock_guard lock(s.mutex);
  s.probe = std::move(probe);
  s.now = std::move(now);
  // The kept answer came from the old source and its time from the old clock, so neither may be
  // compared with the new ones.
  s.kept.reset();
}

// --- Names.

namespace {

constexpr std::string_view kDefaultIdentifier = "com.catcrew.game";

std::mutex identifierMutex;
// Hands out a reference, so callers hold identifierMutex for as long as they use it.
std::string& identifierValue() {
  static std::string id(kDefaultIdentifier);
  return id;
}

}  // namespace

std::string AppInfo::productName() { return "Cat Crew"; }
std::string AppInfo::version() { return CATCREW_VERSION; }
std::string AppInfo::platform() { return "LinuxPlayer"; }

std::string AppInfo::identifier() {
  const std::lock_guard lock(identifierMutex);
  return identifierValue();
}

// An empty identifier brings the default back, so identifier() never returns an empty string.
void AppInfo::setIdentifier(std::string identifier) {
  const std::lock_guard lock(identifierMutex);
  identifierValue() = identifier.empty() ? std::string(kDefaultIdentifier) : std::move(identifier);
}

void AppInfo::OpenURL(std::string_view url) { UrlOpener::open(url); }

// --- Language.

namespace {

struct LanguageName {
  std::string_view code;  // ISO 639-1, as a locale name starts
  std::string_view name;
};

// The languages a phone engine names; the rest are "Unknown" there too.
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"bs", "SerboCroatian"}, {"ca", "Catalan"}, {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},      {"en", "English"},    {"es", "Spanish"},
    {"et", "Estonian"},   {"eu", "Basque"},     {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},     {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "SerboCroatian"},
    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"in", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},    {"iw", "Hebrew"},     {"ja", "Japanese"},   {"ko", "Korean"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"nb", "Norwegian"},  {"nl", "Dutch"},
    {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},   {"ru", "Russian"},    {"sh", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sr", "SerboCroatian"}, {"sv", "Swedish"}, {"th", "Thai"},
    {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
};

// Changes ASCII letters only, so the result does not depend on the process's C locale.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A locale name is language[_TERRITORY][.codeset][@modifier].
std::string languageOfLocale(std::string_view locale) {
  // "pt_BR.UTF-8" is cut to "pt_BR", then split into "pt" and "br", which gives "Portuguese".
  // Without a dot or an at sign the search returns npos and the whole name is kept.
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" counts as "C" as well.
  if (base.empty() || base == "C" || base == "POSIX") return "English";
  const size_t underscore = base.find('_');
  const std::string language = lowerCase(base.substr(0, underscore));
  const std::string territory =
      underscore == std::string_view::npos ? std::string() : lowerCase(base.substr(underscore + 1));
  // Chinese is not in the table because the territory picks the script: "zh_TW" gives
  // "ChineseTraditional", and a bare "zh" gives "Chinese".
  if (language == "zh") {
    if (territory == "cn" || territory == "sg") return "ChineseSimplified";
    if (territory == "tw" || territory == "hk" || territory == "mo") return "ChineseTraditional";
    return "Chinese";
  }
  for (const LanguageName& l : kLanguages)
    if (l.code == language) return std::string(l.name);
  return "Unknown";
}

}  // namespace

// The first variable that is set and not empty decides, even if its language turns out to be
// unknown: LC_ALL=C gives English whatever LANG says. An empty lookup function also gives English.
std::string AppInfo::systemLanguageFrom(const EnvLookup& getenv) {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv ? getenv(variable) : nullptr;
    if (value && *value) return languageOfLocale(value);
  }
  return "English";
}

std::string AppInfo::systemLanguage() {
  return systemLanguageFrom([](const char* name) -> const char* { return std::getenv(name); });
}

// --- The screen.

namespace {

struct ScreenState {
  std::mutex mutex;
  int width = 1080, height = 1920;
  float deviceScale = 2.625f;
  bool chosen = false;  // the game set the size; configure no longer changes it
  bool fullScreen = false;
};

constexpr int kMaxScreenSide = 16384;

ScreenState& screen() {
  static ScreenState s;
  return s;
}

}  // namespace

int Screen::width() {
  const std::lock_guard lock(screen().mutex);
  return screen().width;
}

int Screen::height() {
  const std::lock_guard lock(screen().mutex);
  return screen().height;
}

Screen::Rect Screen::safeArea() {
  const std::lock_guard lock(screen().mutex);
  // Both sides are read under one lock, so they belong to the same size; separate calls to width()
  // and height() could fall on either side of a change.
  return {0, 0, static_cast<float>(screen().width), static_cast<float>(screen().height)};
}

float Screen::deviceScale() {
  const std::lock_guard lock(screen().mutex);
  return screen().deviceScale;
}

// After SetResolution(720, 1280, false), configure(1080, 1920, 2) changes only the scale to 2 and
// leaves 720x1280. The negated comparison also refuses a NaN scale, which `deviceScale <= 0` would
// let through.
void Screen::configure(int width, int height, float deviceScale) {
  if (width <= 0 || height <= 0 || !(deviceScale > 0)) {
    log::warning("Screen size " + std::to_string(width) + "x" + std::to_string(height) + " at scale " +
                 std::to_string(deviceScale) + " refused; the screen stays as it was");
    return;
  }
  const std::lock_guard lock(screen().mutex);
  if (!screen().chosen) {
    screen().width = width;
    screen().height = height;
  }
  screen().deviceScale = deviceScale;
}

void Screen::SetResolution(int width, int height, bool fullScreen) {
  if (width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide) {
    log::warning("Screen resolution " + std::to_string(width) + "x" + std::to_string(height) +
                 " refused; the screen stays as it was");
    return;
  }
  const std::lock_guard lock(screen().mutex);
  screen().width = width;
  screen().height = height;
  screen().chosen = true;
  screen().fullScreen = fullScreen;
}

bool Screen::resolutionSet() {
  const std::lock_guard lock(screen().mutex);
  return screen().chosen;
}

bool Screen::fullScreen() {
  const std::lock_guard lock(screen().mutex);
  return screen().fullScreen;
}

// Width and height stay as they are; the next accepted configure call replaces them.
void Screen::clearResolution() {
  const std::lock_guard lock(screen().mutex);
  screen().chosen = false;
  screen().fullScreen = false;
}

}  // namespace cc
