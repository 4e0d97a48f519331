#pragma once
// The choices a player makes in the game's own settings panel that belong to the machine rather
// than to the saved game: the window's size and full screen, and a fixed picture quality instead
// of the governor's. They live in a small TOML file in the settings folder (`options.toml` beside
// `settings.toml`), never in the preferences store, so erasing the saved game keeps them.
//
//   [window]
//   width = 540
//   height = 960
//   fullscreen = false
//   [quality]
//   fixed = -1
//
// The file is the game's to write, but anyone may edit it: reading treats it as untrusted input.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

struct PlayerOptions {
  /// The picture quality the player fixed: kAutoQuality (the governor chooses) or 0 to 5.
  std::optional<int> qualityFixed = std::nullopt;
  std::optional<bool> fullScreen = std::nullopt;
  /// The window's size when the game last closed, in window pixels. [Limit: kMinWindowSide to kMaxWindowSide]
  std::optional<int> windowWidth = std::nullopt, windowHeight = std::nullopt;

  static constexpr int kAutoQuality = -1;
  static constexpr int kMaxQuality = 5;
  static constexpr int kMinWindowSide = 64, kMaxWindowSide = 8192;
  /// Largest options file read, in bytes; a few lines are all the game writes. [Limit: 16 KiB]
  static constexpr std::uintmax_t kMaxFileBytes = 16 * 1024;

  bool operator==(const PlayerOptions&) const = default;
};

/// The options in TOML text. Never throws. Keys the game does not write and values of the wrong
/// type or out of range are left out; when any was, *warning (when not null) is set to one line
/// naming `source` and each key left out, else cleared. Text that does not parse gives no options
/// and a warning with its line and column.
PlayerOptions parsePlayerOptions(std::string_view text, std::string_view source, std::string* warning);

/// The options in `file`. A missing file is no options and no warning; an unreadable one, a
/// directory or one larger than kMaxFileBytes is no options and a warning; else as
/// parsePlayerOptions().
PlayerOptions readPlayerOptions(const std::filesystem::path& file, std::string* warning);

/// The TOML text of the options that are set, with a comment saying what the file is.
std::string formatPlayerOptions(const PlayerOptions& options);

/// Replaces `file` with the options in one step: written to a temporary file in the same folder,
/// flushed to the disk, then renamed over it, so a crash leaves the old file or the new one,
/// never half of one. Makes the folder when it is missing. False with *error naming the file.
bool writePlayerOptions(const std::filesystem::path& file, const PlayerOptions& options, std::string* error);

}  // namespace cc
