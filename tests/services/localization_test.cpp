/*
 * Checks that choosing a language by name switches the translations, and that lookups give back
 * the text id when no catalogue can be used. Tests choose through selectLanguage and read the
 * result through static calls of Localization, so the choice outlasts a test and the fixture puts
 * English back after each one.
 */
#include "services/localization.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/localization.h"

namespace cc {
namespace {

class CatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::string why;
    selectLanguage(catalogueDirectory(), "English", &why);
  }
};

TEST_F(CatalogueTest, EveryShippedLanguageHasItsWordForLevel) {
  // This machine may have no locale but C and C.UTF-8: the catalogue is chosen by language.
  const std::pair<const char*, const char*> words[] = {
      {"English", "Level"}, {"German", "Stufe"}, {"French", "Niveau"}, {"Spanish", "Nivel"},
      {"Portuguese", "N\u00edvel"}, {"Russian", "\u0423\u0440\u043e\u0432\u0435\u043d\u044c"},
  };
  for (const auto& [language, word] : words) {
    std::string why;
    EXPECT_TRUE(selectLanguage(catalogueDirectory(), language, &why)) << language << ": " << why;
    EXPECT_EQ(Localization::GetTranslation("Level"), word) << language;
    EXPECT_EQ(Localization::CurrentLanguage(), language);
  }
}

TEST_F(CatalogueTest, ALanguageWithoutACatalogueReadsTheIds) {
  std::string why;
  // Russian is loaded first so that a failed switch which kept the old catalogue would show its
  // Russian word below instead of the id.
  ASSERT_TRUE(selectLanguage(catalogueDirectory(), "Russian", &why));
  EXPECT_FALSE(selectLanguage(catalogueDirectory(), "Japanese", &why));
  EXPECT_NE(why.find("Japanese"), std::string::npos);
  EXPECT_EQ(Localization::GetTranslation("Level"), "Level");
  // After the refusal the current language is neither the refused Japanese nor the earlier
  // Russian.
  EXPECT_EQ(Localization::CurrentLanguage(), "English");
  EXPECT_EQ(Localization::GetTranslation("No such text"), "No such text");
}

TEST_F(CatalogueTest, AMissingCatalogueFolderReadsTheIds) {
  std::string why;
  EXPECT_FALSE(selectLanguage("/nonexistent/locale", "German", &why));
  EXPECT_EQ(Localization::GetTranslation("Level"), "Level");
}

}  // namespace
}  // namespace cc
