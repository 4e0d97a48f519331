#pragma once
// Opening an address safely. Addresses come from settings and from a downloaded feed, so they are
// untrusted: only web and store addresses are opened, and the system opener is started with an
// argument vector — never through a shell — so no address can run a command or pass an option.
//
// Trace records (kind "open_url"):
//   {"url":"https://..."}                                  opened (or, headless, would be)
//   {"url":"market://details?id=x","target":"https://..."} a store address sent to the web page
//   {"url":"file:///etc/passwd","refused":true,"reason":"..."}

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

/// What to do with an address.
enum class UrlDecision { Open, Refuse };

/// The machine's side of the decision.
struct UrlOpenerConfig {
  /// The desktop has a handler for market:// addresses (a store app).
  bool hasMarketHandler = false;
  /// The store's web page for an app, followed by the app id when there is no store handler
  /// (the "shell.store_web_url" setting).
  std::string storeWebUrl = "https://play.google.com/store/apps/details?id=";
};

struct UrlPlan {
  UrlDecision decision = UrlDecision::Refuse;
  /// What to hand to the system opener (Open only): the address with its scheme in lower case,
  /// or the store's web page for a market address the desktop cannot open.
  std::string target;
  /// Why it was refused, for the log and the trace (Refuse only).
  std::string reason;
};

/// Longest address opened, in bytes. [Limit: 2048]
inline constexpr size_t kMaxUrlLength = 2048;

/// Decides about one address. Opened: `http://` and `https://` addresses with a host, and
/// `market://details?id=ID` with ID made of [A-Za-z0-9._] (schemes in any case). Refused: an empty
/// or longer than kMaxUrlLength address, one starting with "-", one holding a control character
/// or white space, any other scheme or market form, and a store web fallback that is not itself a
/// web address.
UrlPlan planOpenUrl(std::string_view url, const UrlOpenerConfig& config);

/// The process-wide opener behind AppInfo::OpenURL.
class UrlOpener {
 public:
  /// Plans the address, traces it, and in a window starts the system opener on it without
  /// waiting. A refused address is logged as a warning ("Refused to open address: <reason>").
  /// Headless runs never ask the desktop anything, so there a market address always plans as its
  /// web page and a trace reads the same on every machine.
  static void open(std::string_view url);

  /// Headless runs (the default) only trace; the window sets this to false.
  static void setHeadless(bool headless);
  static bool headless();
  /// The store web page prefix (UrlOpenerConfig::storeWebUrl); empty restores the default.
  static void setStoreWebUrl(std::string url);

  /// The desktop's side: whether a market:// handler exists (asked once, at the first market
  /// address a window opens) and starting a program from an argument vector without waiting
  /// (false when it could not be started). Empty functions restore the real ones, which run
  /// `xdg-mime query default x-scheme-handler/market` and `xdg-open URL`. Also forgets the
  /// handler answer.
  struct Desktop {
    std::function<bool()> hasMarketHandler;
    std::function<bool(const std::vector<std::string>& argv)> launch;
  };
  static void setDesktop(Desktop desktop);
};

}  // namespace cc
