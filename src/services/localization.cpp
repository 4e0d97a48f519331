/*
 * Selects one gettext catalogue for the whole process and answers text lookups from it.
 * selectLanguage() sets up gettext and records the choice in a shared, mutex-guarded state; until
 * it has run, GetTranslation() returns the id itself. catalogueDirectory() supplies a folder in
 * the layout selectLanguage() expects.
 */
#include "services/localization.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "locale_dir.h"
#include "platform/localization.h"

namespace cc {

namespace {

constexpr const char* kDomain = "catcrew";

// The po/ folder holds one catalogue per entry.
constexpr CatalogueLanguage kCatalogues[] = {
    {"English", "en"}, {"German", "de"}, {"French", "fr"},  {"Spanish", "es"},   {"Portuguese", "pt"},
    {"Russian", "ru"}, {"Italian", "it"}, {"Dutch", "nl"},  {"Polish", "pl"},    {"Turkish", "tr"},
    {"Ukrainian", "uk"},
};

struct State {
  std::mutex mutex;
  std::string language = "English";
  bool bound = false;
};

State& state() {
  static State s;
  return s;
}

// Null counts as "C" because setlocale() returns null when the requested locale cannot be set.
bool isCLocale(const char* name) {
  return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

}  // namespace

const CatalogueLanguage* catalogueLanguages(size_t* count) {
  *count = std::size(kCatalogues);
  return kCatalogues;
}

std::filesystem::path catalogueDirectory(const std::optional<std::filesystem::path>& override) {
  if (override) return *override;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // For /usr/bin/catcrew this is /usr/share/locale. The German catalogue serves as the probe,
    // since a share/locale folder may exist without holding this program's texts.
    const std::filesystem::path installed = program.parent_path().parent_path() / "share" / "locale";
    if (std::filesystem::exists(installed / "de" / "LC_MESSAGES" / "catcrew.mo", ec)) return installed;
  }
  return CATCREW_BUILD_LOCALE_DIR;
}

bool selectLanguage(const std::filesystem::path& directory, std::string_view language, std::string* why) {
  const CatalogueLanguage* found = nullptr;
  for (const CatalogueLanguage& c : kCatalogues)
    if (c.name == language) found = &c;

  const std::lock_guard lock(state().mutex);
  bindtextdomain(kDomain, directory.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  // Under "C" gettext answers every id with itself; C.UTF-8 is always there on Debian and lets the
  // LANGUAGE list choose. A locale the system has generated is kept as it is.
  if (isCLocale(std::setlocale(LC_MESSAGES, nullptr)) && isCLocale(std::setlocale(LC_MESSAGES, "")))
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  const std::string code = found ? std::string(found->code) : std::string("en");
  setenv("LANGUAGE", code.c_str(), 1);
  // Naming the domain again drops gettext's cache of answers found under the old LANGUAGE.
  textdomain(kDomain);
  // Recorded before the failure returns below, so lookups go through gettext even after a false
  // result.
  state().language = found ? std::string(found->name) : "English";
  state().bound = true;

  if (!found) {
    *why = "no catalogue for " + std::string(language) + "; texts are in English";
    return false;
  }
  std::error_code ec;
  // English needs no file: gettext returns the id when it finds no translation.
  if (code != "en" && !std::filesystem::exists(directory / code / "LC_MESSAGES" / "catcrew.mo", ec)) {
    *why = "no catalogue " + (directory / code / "LC_MESSAGES" / "catcrew.mo").string() + "; texts are in English";
    return false;
  }
  return true;
}

std::string Localization::GetTranslation(std::string_view id) {
  // The copy adds the terminating null that dgettext() needs. It may return this very pointer, so
  // the result becomes a string of its own before the key is gone.
  const std::string key(id);
  {
    const std::lock_guard lock(state().mutex);
    if (!state().bound) return key;
  }
  return dgettext(kDomain, key.c_str());
}

std::string Localization::CurrentLanguage() {
  const std::lock_guard lock(state().mutex);
  return state().language;
}

}  // namespace cc
