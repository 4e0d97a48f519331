#pragma once
// The message catalogues behind platform/localization.h: GNU gettext with the domain "catcrew",
// catalogues compiled from po/*.po by msgfmt at build time into LOCALE_DIR/CODE/LC_MESSAGES.
//
// gettext picks a catalogue by the locale of LC_MESSAGES and the LANGUAGE list, and ignores both
// while that locale is "C". A fresh Debian has generated no locales but C.UTF-8, so a German
// system's LANG=de_DE.UTF-8 cannot be set as a locale at all; the language is chosen here by name
// instead: LC_MESSAGES becomes C.UTF-8 when the system's own locale cannot be set, and LANGUAGE
// names the one catalogue. Only LC_MESSAGES is touched: numbers still parse and print as in "C".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

/// Languages with a catalogue, by AppInfo's name ("German") and ISO 639-1 code ("de").
struct CatalogueLanguage {
  std::string_view name;
  std::string_view code;
};
/// Every language the game ships a catalogue for, English included.
const CatalogueLanguage* catalogueLanguages(size_t* count);

/// Where the compiled catalogues are: `override` when given, else the install tree beside the
/// program (PREFIX/share/locale for PREFIX/bin/catcrew), else the build tree's.
std::filesystem::path catalogueDirectory(const std::optional<std::filesystem::path>& override = std::nullopt);

/// Points gettext at `directory` and selects `language` (AppInfo's name). Changes the process's
/// LANGUAGE variable and LC_MESSAGES locale, so call it at start, before other threads run (and
/// in tests, between runs). False with a warning-worthy reason in *why when the language has no
/// catalogue there; texts then read as the ids.
bool selectLanguage(const std::filesystem::path& directory, std::string_view language, std::string* why);

}  // namespace cc
