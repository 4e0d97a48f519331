#pragma once
// Texts in the player's language: the text of a string id in the current language, looked up
// in the message catalogues the game ships (GNU gettext). The language follows the system
// language as AppInfo::systemLanguage() reports it; a language without a catalogue reads the ids
// themselves, which are the English texts. Thread-safe once the app has started.

#include <string>
#include <string_view>

namespace cc {

struct Localization {
  /// The text of `id` ("Level") in the current language; `id` itself when no catalogue has it.
  static std::string GetTranslation(std::string_view id);
  /// The language texts are shown in, named as AppInfo names languages ("German"); "English"
  /// when the system language has no catalogue.
  static std::string CurrentLanguage();
};

}  // namespace cc
