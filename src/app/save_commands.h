#pragma once
// `catcrew save export FILE`, `catcrew save import FILE` and `catcrew save reset [--yes]`: a
// player keeps a copy of their progress, restores it (on this machine or another) or starts over,
// from the command line and on the same data directory the game uses (`--data DIR` included).
//
// Import checks the whole file first (save_file.h) and then replaces the store's contents in one
// transaction, so a refused or failed import leaves the saved game exactly as it was. Run these
// with the game closed: a running game holds its level in memory and saves it over the new one.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "services/prefs_store.h"

namespace CLI {
class App;
}

namespace cc {

/// The `save` subcommand and its three commands on the program's command line.
class SaveCommands {
 public:
  /// Adds `save export`, `save import` and `save reset` to cli, which must outlive this.
  explicit SaveCommands(CLI::App& cli);

  /// Whether the parsed command line names one of them.
  bool chosen() const;

  /// Runs the chosen command on the store in the game's data directory (dataOverride is --data).
  /// Messages go to stdout, errors to stderr; the result is the exit status: 0 done, 1 the player
  /// declined the reset, 2 refused or failed.
  int run(const std::optional<std::filesystem::path>& dataOverride) const;

 private:
  CLI::App* save_ = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* import_ = nullptr;
  CLI::App* reset_ = nullptr;
  std::string file_;
  bool yes_ = false;
};

/// Writes every key of store to file as a save document, replacing file only once the whole
/// document is written. Returns an empty string, or why it failed (one sentence, no prefix).
std::string exportSave(const PrefsStore& store, const std::filesystem::path& file);

/// Reads file (at most kMaxSaveFileBytes) and, when it is a sound save, makes it the store's whole
/// contents in one transaction. Returns an empty string, or why the file was refused or could not
/// be applied; the store is then unchanged.
std::string importSave(PrefsStore& store, const std::filesystem::path& file);

/// Asks on out whether to erase the saved game in dir and reads the answer from in: true only for
/// "y" or "yes" (any case); an empty line or the end of input is a no.
bool confirmReset(std::istream& in, std::ostream& out, const std::filesystem::path& dir);

}  // namespace cc
