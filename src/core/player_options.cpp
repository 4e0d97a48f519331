/*
 * Converts the player's choices between a PlayerOptions value and a small TOML file. Reading goes
 * from the file through a bounded buffer and a Settings object to typed, range-checked fields, and
 * a problem becomes a warning instead of an error. Writing formats the fields that are set and
 * swaps the finished file in by rename. An empty optional means the choice was not made or not
 * accepted, so callers can keep their own default.
 */
#include "core/player_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/settings.h"

namespace cc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kQuality = "quality.fixed", kFullScreen = "window.fullscreen", kWidth = "window.width",
                           kHeight = "window.height";

/// An integer setting in [min, max], or nullopt.
std::optional<int> wholeIn(const Settings& s, std::string_view key, int min, int max) {
  std::optional<SettingValue> v = s.get(key);
  // Only a TOML integer counts: 540.0 or "540" gives nullopt. The range is checked on the 64-bit
  // value, before the cast to int could cut it.
  const int64_t* n = v ? std::get_if<int64_t>(&*v) : nullptr;
  if (!n || *n < min || *n > max) return std::nullopt;
  return static_cast<int>(*n);
}

void setWarning(std::string* warning, std::string text) {
  if (warning) *warning = std::move(text);
}

}  // namespace

PlayerOptions parsePlayerOptions(std::string_view text, std::string_view source, std::string* warning) {
  setWarning(warning, {});
  Settings s;
  // Settings starts empty, so no earlier value imposes its type on a key; the types seen below are
  // those in the text.
  if (std::string error; !s.loadText(text, source, &error)) {
    setWarning(warning, error + "; the options are not used");
    return {};
  }
  PlayerOptions o;
  std::vector<std::string> ignored;
  for (const std::string& key : s.keys()) {
    bool taken = false;
    if (key == kQuality) {
      o.qualityFixed = wholeIn(s, key, PlayerOptions::kAutoQuality, PlayerOptions::kMaxQuality);
      taken = o.qualityFixed.has_value();
    } else if (key == kWidth || key == kHeight) {
      std::optional<int> side = wholeIn(s, key, PlayerOptions::kMinWindowSide, PlayerOptions::kMaxWindowSide);
      (key == kWidth ? o.windowWidth : o.windowHeight) = side;
      taken = side.has_value();
    } else if (key == kFullScreen) {
      std::optional<SettingValue> v = s.get(key);
      // v is dereferenced unchecked because key came from s.keys(), so it has a value; only its
      // type is in doubt.
      if (const bool* on = std::get_if<bool>(&*v)) o.fullScreen = *on;
      taken = o.fullScreen.has_value();
    }
    if (!taken) ignored.push_back(key);
  }
  // A size is a pair: half of one says nothing about the window.
  if (o.windowWidth.has_value() != o.windowHeight.has_value()) {
    // Names the half that was accepted. With width = 540 and height = 20 the loop has already
    // listed window.height, and this adds window.width, so the warning accounts for both.
    ignored.emplace_back(o.windowWidth ? kWidth : kHeight);
    o.windowWidth.reset();
    o.windowHeight.reset();
  }
  if (!ignored.empty()) {
    std::string line = std::string(source) + ": ignored";
    for (size_t i = 0; i < ignored.size(); ++i) line += (i ? ", " : " ") + ignored[i];
    line += " (unknown, of the wrong type or out of range)";
    setWarning(warning, std::move(line));
  }
  return o;
}

PlayerOptions readPlayerOptions(const fs::path& file, std::string* warning) {
  setWarning(warning, {});
  const std::string name = file.string();
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // Tested before ec, since status() can set ec for a missing file too, and a first run without
  // options must not warn.
  if (status.type() == fs::file_type::not_found) return {};
  // Refusing anything but a regular file also keeps fopen() from waiting on a named pipe that has
  // no writer.
  if (ec || !fs::is_regular_file(status)) {
    setWarning(warning, name + ": not a readable file; the options are not used");
    return {};
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.c_str(), "rb"), &std::fclose);
  if (!in) {
    setWarning(warning, name + ": cannot read: " + std::strerror(errno) + "; the options are not used");
    return {};
  }
  // Read one byte past the limit to tell a full-size file from a larger one; a file that grows
  // while it is read is cut there as well.
  std::string text(PlayerOptions::kMaxFileBytes + 1, '\0');
  const size_t n = std::fread(text.data(), 1, text.size(), in.get());
  if (std::ferror(in.get()) != 0) {
    setWarning(warning, name + ": cannot read: " + std::strerror(errno) + "; the options are not used");
    return {};
  }
  // A file of exactly 16384 bytes passes; reading 16385 means there is more than the limit.
  if (n > PlayerOptions::kMaxFileBytes) {
    setWarning(warning, name + ": larger than " + std::to_string(PlayerOptions::kMaxFileBytes / 1024) +
                            " KiB; the options are not used");
    return {};
  }
  text.resize(n);
  return parsePlayerOptions(text, name, warning);
}

std::string formatPlayerOptions(const PlayerOptions& o) {
  std::string out =
      "# Cat Crew: the choices made in the game's settings panel. The game rewrites this file when\n"
      "# they change; quality.fixed is -1 for automatic, else a level from 0 to 5.\n";
  if (o.windowWidth || o.windowHeight || o.fullScreen) {
    out += "[window]\n";
    if (o.windowWidth && o.windowHeight)
      out += "width = " + std::to_string(*o.windowWidth) + "\nheight = " + std::to_string(*o.windowHeight) + "\n";
    if (o.fullScreen) out += std::string("fullscreen = ") + (*o.fullScreen ? "true" : "false") + "\n";
  }
  // Automatic is written out as -1, which reads back as a set choice; an unset quality writes no
  // section at all.
  if (o.qualityFixed) out += "[quality]\nfixed = " + std::to_string(*o.qualityFixed) + "\n";
  return out;
}

bool writePlayerOptions(const fs::path& file, const PlayerOptions& options, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error) *error = file.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  std::error_code ec;
  // ec is not looked at: if the folder could not be made, mkstemp() fails next and its errno goes
  // into the message.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::string pattern = file.string() + ".XXXXXX";
  // mkstemp() fills in the X's and creates the file for its owner alone, permissions that the
  // rename carries over to the options file.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return fail("cannot write the options");
  const std::string text = formatPlayerOptions(options);
  size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text, so the loop goes on from done. A signal before any
    // byte is written is retried; zero bytes ends the loop, which would otherwise spin.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the name points at it: a crash after the rename must not
  // find an empty file.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  // close() may change errno, so the cause of a failed write or fsync is kept for the message.
  const int savedErrno = errno;
  ::close(fd);
  // After a failed write the rename is not attempted, so the old options file stays untouched. If
  // the rename itself fails, errno is already the right one.
  if (!written || std::rename(pattern.c_str(), file.c_str()) != 0) {
    if (!written) errno = savedErrno;
    // The message is built before unlink(), which could overwrite errno.
    const bool result = fail("cannot write the options");
    ::unlink(pattern.c_str());
    return result;
  }
  return true;
}

}  // namespace cc
