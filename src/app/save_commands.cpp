/*
 * Carries out the command-line export, import and reset of a saved game held in a PrefsStore. The
 * constructor registers the commands with CLI11, parsing fills the bound members, and run then
 * works out the data directory and follows one branch. Export turns the store's rows into text and
 * puts it in place through a temporary file; import goes the other way, from a size-limited read
 * through readSave to replaceAll. Helpers hand failures back as text, empty meaning success, and
 * run turns them into stderr messages and exit statuses.
 */
#include "app/save_commands.h"

#include <unistd.h>  // Required for: isatty, whether reset can ask

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <system_error>

#include <CLI/CLI.hpp>

#include "app/game_app.h"
#include "app/save_file.h"
#include "core/paths.h"
#include "version.h"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Reads at most limit bytes; a longer file (or an endless one such as /dev/zero) is refused
// without being read further.
std::string readLimited(const fs::path& file, std::size_t limit, std::string& text) {
  std::error_code ec;
  // On Linux a folder can be opened as a stream and fails only when read, so it is caught first to
  // give a clear reason.
  if (fs::is_directory(file, ec)) return "it is a folder";
  std::ifstream in(file, std::ios::binary);
  if (!in) return "it cannot be opened";
  // One byte more than the limit is requested: a file of exactly limit bytes yields limit and
  // passes, while a longer one yields limit + 1 and is refused. A shorter file sets eofbit and
  // failbit, which is normal here, so only bad() counts as a read error.
  text.assign(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return "it cannot be read";
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > limit) return "it is larger than a save can be (" + std::to_string(limit / (1024 * 1024)) + " MiB)";
  return {};
}

SaveRead loadSaveFile(const fs::path& file) {
  std::string text;
  if (std::string why = readLimited(file, kMaxSaveFileBytes, text); !why.empty()) return {{}, why};
  return readSave(text);
}

constexpr const char* kStoreRefused = "the store did not take it (see the line above)";

// Callers exit with 2 on a null store and print nothing themselves, so the reason has to come
// through this callback.
std::unique_ptr<PrefsStore> openStore(const fs::path& dataDir) {
  return PrefsStore::open(prefsStorePath(dataDir),
                          [](const std::string& line) { std::cerr << "catcrew: " << line << "\n"; });
}

}  // namespace

std::string exportSave(const PrefsStore& store, const fs::path& file) {
  std::size_t skipped = 0;
  std::string text = writeSave(store.all(), CATCREW_VERSION, &skipped);
  // Skipped keys bring a warning only; the export still goes on and can succeed.
  if (skipped > 0)
    std::cerr << "catcrew: left out " << skipped << " key(s) that are not UTF-8 text; the game writes none\n";
  // Written beside the target and renamed over it, so an export stopped half-way (a full disk)
  // never leaves a cut-short file under the name the player chose.
  fs::path part = file;
  // Appends to the name itself, so save.json becomes save.json.part in the same folder, and the
  // rename stays within one file system.
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + part.string();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffered bytes, so a full disk may show up only here; the destructor
    // would hide that error.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      return "cannot write " + part.string() + " (is the disk full?)";
    }
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    return "cannot move " + part.string() + " to " + file.string() + ": " + ec.message();
  }
  return {};
}

// For a store that is already open; run repeats these steps because it checks the file before
// opening one.
std::string importSave(PrefsStore& store, const fs::path& file) {
  SaveRead save = loadSaveFile(file);
  if (!save.ok()) return save.error;
  return store.replaceAll(save.rows) ? std::string() : kStoreRefused;
}

bool confirmReset(std::istream& in, std::ostream& out, const fs::path& dir) {
  out << "Erase the saved game in " << dir.string()
      << " (money, levels, cats, worlds, settings)? This cannot be undone. [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) {
    out << "\n";
    return false;
  }
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The whole line must match, so "YES" passes but "yes " with a trailing space is a no.
  return answer == "y" || answer == "yes";
}

// The options are bound to file_ and yes_ by reference, so this object must stay in place until
// parsing is done. Export and import can share file_ because exactly one subcommand is required.
SaveCommands::SaveCommands(CLI::App& cli) {
  save_ = cli.add_subcommand("save", "Export, import or reset the saved game (see 'catcrew save --help')");
  save_->require_subcommand(1);
  export_ = save_->add_subcommand("export", "Write the saved game to FILE (JSON, with a checksum)");
  export_->add_option("FILE", file_, "The file to write")->required();
  import_ = save_->add_subcommand("import", "Replace the saved game with the one in FILE, after checking it");
  import_->add_option("FILE", file_, "A file written by 'catcrew save export'")->required();
  reset_ = save_->add_subcommand("reset", "Erase the saved game, after asking");
  reset_->add_flag("--yes", yes_, "Do not ask (needed when there is no terminal to ask on)");
}

bool SaveCommands::chosen() const { return save_->parsed(); }

int SaveCommands::run(const std::optional<fs::path>& dataOverride) const {
  const fs::path dir = resolveAppPaths(dataOverride).data;
  std::error_code ec;
  // With the error_code form, a path that cannot be examined counts as no saved game instead of
  // throwing.
  const bool exists = fs::exists(prefsStorePath(dir), ec);

  if (export_->parsed()) {
    if (!exists) {
      std::cerr << "catcrew: there is no saved game in " << dir.string() << " to export\n";
      return 2;
    }
    std::unique_ptr<PrefsStore> store = openStore(dir);
    if (!store) return 2;
    if (std::string why = exportSave(*store, file_); !why.empty()) {
      std::cerr << "catcrew: cannot export the saved game: " << why << "\n";
      return 2;
    }
    std::cout << "Exported the saved game in " << dir.string() << " to " << file_ << "\n";
    return 0;
  }

  if (import_->parsed()) {
    // The file is checked before the store is opened, so refusing it never creates a store.
    SaveRead save = loadSaveFile(file_);
    if (save.ok()) {
      std::unique_ptr<PrefsStore> store = openStore(dir);
      if (!store) return 2;
      if (!store->replaceAll(save.rows)) save.error = kStoreRefused;
    }
    if (!save.ok()) {
      std::cerr << "catcrew: cannot import " << file_ << ": " << save.error
                << ". The saved game is unchanged.\n";
      return 2;
    }
    std::cout << "Imported " << save.rows.size() << " keys from " << file_ << " into " << dir.string() << "\n";
    return 0;
  }

  // Only reset is left at this point. Having nothing to erase is a success, whereas having nothing
  // to export is an error.
  if (!exists) {
    std::cout << "There is no saved game in " << dir.string() << "; nothing to erase.\n";
    return 0;
  }
  if (!yes_) {
    // Piped input is refused, so sending "y" through a pipe exits with 2 and erases nothing.
    if (!isatty(STDIN_FILENO)) {
      std::cerr << "catcrew: 'save reset' asks before erasing, and there is no terminal to ask on; "
                   "add --yes to erase without asking\n";
      return 2;
    }
    if (!confirmReset(std::cin, std::cout, dir)) {
      std::cout << "Nothing erased.\n";
      return 1;
    }
  }
  std::unique_ptr<PrefsStore> store = openStore(dir);
  if (!store) return 2;
  store->deleteAll();
  // Success is judged by reading the store back: any key still there means the erase failed.
  if (!store->all().empty()) {
    std::cerr << "catcrew: could not erase the saved game in " << dir.string() << "\n";
    return 2;
  }
  std::cout << "Erased the saved game in " << dir.string() << "\n";
  return 0;
}

}  // namespace cc
