/*
 * Turns environment variables, the password database and an optional override into the game's
 * folders, and makes temporary folders on request. resolveAppPaths() finds the home first, because
 * the XDG lookups fall back to places under it, then lets an override replace data and state.
 * Environment values pass through one filter that drops null, empty and relative ones, so an
 * unusable value falls through to the next source.
 */
#include "core/paths.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace cc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppFolder = "catcrew";

// "/a/./b/" and "/a/b" name the same folder; keep one spelling so paths compare equal.
fs::path normal(const fs::path& path) {
  fs::path out = path.lexically_normal();
  // "/a/b/" has an empty last part, so its parent "/a/b" is taken; "/" has no relative part and
  // must stay as it is.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

std::optional<fs::path> absoluteFrom(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return normal(path);
}

fs::path currentFolder() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path("/") : here;
}

fs::path homeFolder(const std::function<const char*(const char*)>& getEnv) {
  if (auto home = absoluteFrom(getEnv("HOME"))) return *home;
  // Services started without a login shell may lack $HOME; the account still has a home.
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when it has no figure to offer, hence the fixed size.
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user id without an entry returns 0 with found null, so both are tested. pw_dir points into
  // buffer and must be copied out before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    if (auto home = absoluteFrom(found->pw_dir)) return *home;
  }
  return currentFolder();
}

fs::path xdgFolder(const std::function<const char*(const char*)>& getEnv, const char* variable,
                   const fs::path& home, const char* fallbackUnderHome) {
  if (auto base = absoluteFrom(getEnv(variable))) return *base / kAppFolder;
  return home / fallbackUnderHome / kAppFolder;
}

}  // namespace

AppPaths resolveAppPaths(const std::optional<fs::path>& dataOverride,
                         const std::function<const char*(const char*)>& getEnv) {
  const fs::path home = homeFolder(getEnv);
  AppPaths paths{
      .data = xdgFolder(getEnv, "XDG_DATA_HOME", home, ".local/share"),
      .config = xdgFolder(getEnv, "XDG_CONFIG_HOME", home, ".config"),
      .state = xdgFolder(getEnv, "XDG_STATE_HOME", home, ".local/state"),
  };
  if (dataOverride && !dataOverride->empty()) {
    const fs::path data =
        dataOverride->is_absolute() ? *dataOverride : currentFolder() / *dataOverride;
    paths.data = normal(data);
    paths.state = paths.data / "logs";
  }
  return paths;
}

std::optional<std::filesystem::path> makeFreshDirectory(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp() overwrites the X's in place, so afterwards pattern holds the real folder name.
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace cc
