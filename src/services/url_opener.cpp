#include "services/url_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/log.h"
#include "core/trace.h"

extern char** environ;

namespace cc {

namespace {

constexpr std::string_view kMarketPrefix = "//details?id=";
std::string defaultStoreWebUrl() { return UrlOpenerConfig{}.storeWebUrl; }

UrlPlan refuse(std::string reason) { return {UrlDecision::Refuse, {}, std::move(reason)}; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// What makes the byte at `i` unfit for an address: an ASCII or C1 control character, or ASCII or
// Unicode white space (a browser or a handler may split or trim there). Null when it is fine.
const char* unfitAt(std::string_view url, size_t i) {
  const auto b = [&](size_t k) { return k < url.size() ? static_cast<unsigned char>(url[k]) : 0u; };
  const unsigned c = b(i);
  if (c == ' ') return "holds white space";
  if (c < 0x20 || c == 0x7F) return "holds a control character";
  if (c == 0xC2 && b(i + 1) >= 0x80 && b(i + 1) <= 0x9F) return "holds a control character";
  if (c == 0xC2 && b(i + 1) == 0xA0) return "holds white space";                                // U+00A0
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return "holds white space";            // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80 && (b(i + 2) <= 0x8A || b(i + 2) == 0xA8 || b(i + 2) == 0xA9 ||
                                        b(i + 2) == 0xAF))
    return "holds white space";                                                                 // U+2000..
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return "holds white space";            // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return "holds white space";            // U+3000
  return nullptr;
}

bool validAppId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!letter(c) && !digit(c) && c != '.' && c != '_') return false;
  return true;
}

}  // namespace

UrlPlan planOpenUrl(std::string_view url, const UrlOpenerConfig& config) {
  if (url.empty()) return refuse("empty address");
  if (url.size() > kMaxUrlLength)
    return refuse("longer than " + std::to_string(kMaxUrlLength) + " bytes");
  // The opener would read it as one of its own options.
  if (url.front() == '-') return refuse("starts with \"-\"");
  for (size_t i = 0; i < url.size(); ++i)
    if (const char* why = unfitAt(url, i)) return refuse(why);

  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !letter(url.front())) return refuse("no scheme");
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!letter(c) && !digit(c) && c != '+' && c != '-' && c != '.') return refuse("no scheme");
    scheme += lower(c);
  }
  const std::string_view rest = url.substr(colon + 1);

  if (scheme == "http" || scheme == "https") {
    if (rest.size() < 3 || rest.substr(0, 2) != "//" || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
      return refuse("web address without a host");
    return {UrlDecision::Open, scheme + ":" + std::string(rest), {}};
  }
  if (scheme == "market") {
    if (rest.substr(0, kMarketPrefix.size()) != kMarketPrefix) return refuse("market address is not a store page");
    const std::string_view id = rest.substr(kMarketPrefix.size());
    if (!validAppId(id)) return refuse("market address with a bad app id");
    if (config.hasMarketHandler) return {UrlDecision::Open, "market:" + std::string(rest), {}};
    // The fallback is opened under the same rules, and only as a web page: a setting pointing
    // somewhere else must not turn a store link into something else.
    UrlPlan web = planOpenUrl(config.storeWebUrl + std::string(id), {.hasMarketHandler = true, .storeWebUrl = {}});
    if (web.decision == UrlDecision::Refuse || web.target.rfind("http", 0) != 0)
      return refuse("the store web page address is not a web address");
    return web;
  }
  return refuse("scheme \"" + scheme + "\" is not opened");
}

// --- The desktop.

namespace {

// The program's full path from PATH, so the child after fork() needs only execv(), which is safe
// there; execvp() may allocate. Empty when not found.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string_view path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string dir(path.substr(start, end - start));
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const std::string& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts the program and returns without waiting for it. The double fork hands the program to
// init, which reaps it, so no zombie is left and no SIGCHLD handling is needed; a close-on-exec
// pipe carries back the errno of a failed exec.
bool launchDetached(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string program = findProgram(args.front());
  if (program.empty()) return false;
  std::vector<char*> argv = argvOf(args);
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return false;

  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction dfl = {};
      dfl.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &dfl, nullptr);
      sigaction(SIGCHLD, &dfl, nullptr);
      // Our stdout may be the trace; the opener must not write into it.
      const int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        if (devnull > STDERR_FILENO) close(devnull);
      }
      execv(program.c_str(), argv.data());
    }
    if (grandchild <= 0) {  // the exec or the second fork failed
      const int e = errno;
      ssize_t ignored = write(errors[1], &e, sizeof e);
      (void)ignored;
    }
    _exit(0);
  }
  close(errors[1]);
  if (child < 0) {
    close(errors[0]);
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int childErrno = 0;
  ssize_t n;
  while ((n = read(errors[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  close(errors[0]);
  return n == 0;
}

// Runs the program to its end and returns what it wrote to stdout; nullopt when it could not run
// or failed.
std::optional<std::string> runAndRead(const std::vector<std::string>& args) {
  const std::string program = findProgram(args.front());
  if (program.empty()) return std::nullopt;
  std::vector<char*> argv = argvOf(args);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (!failed) {
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (failed) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

bool systemHasMarketHandler() {
  const auto answer = runAndRead({"xdg-mime", "query", "default", "x-scheme-handler/market"});
  return answer && answer->find_first_not_of(" \t\r\n") != std::string::npos;
}

struct OpenerState {
  std::mutex mutex;
  bool headless = true;
  std::string storeWebUrl = defaultStoreWebUrl();
  UrlOpener::Desktop desktop;
  std::optional<bool> marketHandler;  // asked once, at the first market address in a window
};

OpenerState& state() {
  static OpenerState s;
  return s;
}

bool isMarketAddress(std::string_view url) {
  constexpr std::string_view kScheme = "market:";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (lower(url[i]) != kScheme[i]) return false;
  return true;
}

}  // namespace

void UrlOpener::open(std::string_view url) {
  OpenerState& s = state();
  std::unique_lock lock(s.mutex);
  UrlOpenerConfig config{.hasMarketHandler = false, .storeWebUrl = s.storeWebUrl};
  if (!s.headless && isMarketAddress(url)) {
    if (!s.marketHandler)
      s.marketHandler = s.desktop.hasMarketHandler ? s.desktop.hasMarketHandler() : systemHasMarketHandler();
    config.hasMarketHandler = *s.marketHandler;
  }
  const bool headless = s.headless;
  const auto launch = s.desktop.launch;
  lock.unlock();

  const UrlPlan plan = planOpenUrl(url, config);
  TraceRecord record("open_url");
  record.add("url", url);
  if (plan.decision == UrlDecision::Refuse) {
    log::warning("Refused to open address: " + plan.reason);
    record.add("refused", true).add("reason", plan.reason).emit();
    return;
  }
  if (plan.target != url) record.add("target", plan.target);
  record.emit();
  if (headless) return;
  const std::vector<std::string> args{"xdg-open", plan.target};
  if (!(launch ? launch(args) : launchDetached(args)))
    log::warning("Could not start xdg-open to open an address");
}

void UrlOpener::setHeadless(bool headless) {
  const std::lock_guard lock(state().mutex);
  state().headless = headless;
}

bool UrlOpener::headless() {
  const std::lock_guard lock(state().mutex);
  return state().headless;
}

void UrlOpener::setStoreWebUrl(std::string url) {
  const std::lock_guard lock(state().mutex);
  state().storeWebUrl = url.empty() ? defaultStoreWebUrl() : std::move(url);
}

void UrlOpener::setDesktop(Desktop desktop) {
  const std::lock_guard lock(state().mutex);
  state().desktop = std::move(desktop);
  state().marketHandler.reset();
}

}  // namespace cc
