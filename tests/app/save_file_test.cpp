/*
 * Takes a preference store through export to a JSON save and back, and checks that a bad save
 * changes nothing. The damage cases share one path: fill the store, export it, spoil the text,
 * change the store, then import. The import must return a text naming the reason, and the store,
 * opened again from disk, must still hold its rows. The last tests cover the question asked before
 * a reset and the checksum function.
 */
#include "app/save_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save_commands.h"
#include "core/paths.h"

namespace cc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using nlohmann::json;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test imports it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Floats compare by their bits, so -0 and 0, or a changed last bit, are told apart.
bool sameRows(const PrefRows& a, const PrefRows& b) {
  if (a.size() != b.size()) return false;
  // Rows are compared by position, so both lists must come in the same order.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& [ka, va] = a[i];
    const auto& [kb, vb] = b[i];
    // With the types known to be equal, the checks below look just at the member that type uses.
    if (ka != kb || va.type != vb.type) return false;
    if (va.type == PrefType::Int && va.i != vb.i) return false;
    if (va.type == PrefType::Float && std::bit_cast<uint32_t>(va.f) != std::bit_cast<uint32_t>(vb.f)) return false;
    if (va.type == PrefType::String && va.s != vb.s) return false;
  }
  return true;
}

// Every key the game keeps, at values away from their defaults, plus the values a JSON round
// trip most easily gets wrong.
void fillLikeAPlayedGame(PrefsStore& store) {
  // Lives until the function returns, so it spans all the writes below.
  PrefsStore::Batch batch(store);
  const std::pair<const char*, int32_t> ints[] = {
      {"version", 4},        {"money", 123456},   {"levelbonus", 340}, {"moneycatbonus", 680},
      {"cats", 7},           {"cat3", 2},         {"speed", 9},        {"timelvl", 4},
      {"cats_price", 355},   {"speed_price", 910}, {"time_price", 2400}, {"house_full", 61},
      {"house_units", 38},   {"bt1count", 11},    {"bt2count", 9},     {"bt3count", 6},
      {"currentcat", 15},    {"bonus_free", 1},   {"x3", 1},           {"world_index", 5},
      {"current_world", 2},  {"balloon_index", 3}, {"mapbutton", 0},   {"loading", 0},
      {"QualityIndex", 3},   {"UserRated", 1},    {"_date", 20261223}, {"videobutton", 1},
      {"int_min", std::numeric_limits<int32_t>::min()}, {"int_max", std::numeric_limits<int32_t>::max()}};
  for (const auto& [key, value] : ints) store.setInt(key, value);
  // JSON has no number for infinity, so those two entries test its text form. The smallest and
  // largest floats and the third would expose lost digits, and negative zero a lost sign.
  const std::pair<const char*, float> floats[] = {
      {"time", 2.35f},
      {"catSpeed", 0.2f + 0.05f * 7},
      {"float_negative_zero", -0.0f},
      {"float_smallest", std::numeric_limits<float>::denorm_min()},
      {"float_largest", std::numeric_limits<float>::max()},
      {"float_third", 1.0f / 3.0f},
      {"float_inf", std::numeric_limits<float>::infinity()},
      {"float_minus_inf", -std::numeric_limits<float>::infinity()}};
  for (const auto& [key, value] : floats) store.setFloat(key, value);
  store.setString("_timer", "Standby");
  store.setString("string_empty", "");
  store.setString("string_json", "{\"money\": 1}\n\t\"quoted\" \\ back");
  store.setString("string_unicode", "Katze \xC3\xA9t\xC3\xA9 \xE7\x8C\xAB \xF0\x9F\x90\x88");
  // The explicit length of 8 keeps what follows the zero byte; built from the bare literal, the
  // string would end after two bytes.
  store.setString("string_not_utf8", std::string("\xFF\xFE\0\x80 raw", 8));
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = *makeFreshDirectory("catcrew-save-test");
    store_ = open();
    ASSERT_TRUE(store_);
  }
  void TearDown() override {
    // The store is closed before its database file is deleted with the folder.
    store_.reset();
    fs::remove_all(dir_);
  }
  // In "store_ = open()" the new connection is made first and the old one closed by the
  // assignment, so for a moment both exist.
  std::unique_ptr<PrefsStore> open() {
    return PrefsStore::open(dir_ / "prefs.sqlite", [this](const std::string& line) { logs_.push_back(line); });
  }

  fs::path dir_;
  std::unique_ptr<PrefsStore> store_;
  std::vector<std::string> logs_;
};

TEST_F(SaveFile, ExportResetImportGivesBackEveryKeyByteForByte) {
  fillLikeAPlayedGame(*store_);
  const PrefRows played = store_->all();
  // 30 whole numbers, 8 floats and 5 strings. A key added to fillLikeAPlayedGame changes this
  // count.
  ASSERT_EQ(played.size(), 43u);

  const fs::path file = dir_ / "kept.json";
  ASSERT_EQ(exportSave(*store_, file), "");
  store_->deleteAll();
  store_ = open();  // through the file on disk, not a connection's cache
  ASSERT_TRUE(store_->all().empty());

  ASSERT_EQ(importSave(*store_, file), "");
  store_ = open();
  EXPECT_TRUE(sameRows(store_->all(), played));
  EXPECT_FLOAT_EQ(store_->getFloat("catSpeed", 0), 0.2f + 0.05f * 7);

  const fs::path again = dir_ / "again.json";
  ASSERT_EQ(exportSave(*store_, again), "");
  // Exporting the restored store must give identical bytes, so nothing that varies between two
  // exports, such as a time, may enter the file.
  EXPECT_EQ(readBytes(again), readBytes(file));
  // No partly written file may stay beside the finished one.
  EXPECT_FALSE(fs::exists(dir_ / "kept.json.part"));
  EXPECT_TRUE(logs_.empty());
}

TEST_F(SaveFile, FloatsAreWrittenAsPeopleWriteThem) {
  store_->setFloat("catSpeed", 0.2f);
  store_->setFloat("time", 3.0f);
  store_->setFloat("far", std::numeric_limits<float>::infinity());
  std::string text = writeSave(store_->all(), "0.1.0");
  // The newline in the pattern proves the number ends there: 0.2f widened to a double would
  // otherwise print as 0.20000000298 and so on.
  EXPECT_THAT(text, HasSubstr("\"value\": 0.2\n"));
  EXPECT_THAT(text, HasSubstr("\"value\": 3.0\n"));
  EXPECT_THAT(text, HasSubstr("\"value\": \"inf\"\n"));
}

TEST_F(SaveFile, ImportReplacesTheWholeStoreNotJustTheKeysItNames) {
  store_->setInt("money", 5);
  const fs::path file = dir_ / "kept.json";
  ASSERT_EQ(exportSave(*store_, file), "");
  store_->setInt("money", 900);
  // The save knows money as 5 and has no house_units. An import that merely merged would restore
  // the 5 but leave the 20 behind.
  store_->setInt("house_units", 20);
  ASSERT_EQ(importSave(*store_, file), "");
  EXPECT_EQ(store_->getInt("money", 0), 5);
  EXPECT_FALSE(store_->hasKey("house_units"));
}

// Re-signs a changed document, so a case reaches the checks that come after the checksum.
std::string resigned(json doc) {
  // The checksum covers the document without its own member, so the old one goes first. It is
  // taken over the compact form while the file is indented, so spacing does not count.
  doc.erase("checksum");
  char text[16];
  std::snprintf(text, sizeof text, "%08x", crc32(doc.dump()));
  doc["checksum"] = std::string("crc32:") + text;
  return doc.dump(2);
}

// One way to spoil a good save. The name becomes part of the test's name, so it must be unique and
// made of letters and digits; says is a piece of the expected refusal.
struct Damage {
  const char* name;
  std::string (*make)(const std::string& good);
  const char* says;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Changes the first match alone. A pattern that is not found yields an empty text, which is
  // refused for a different reason than these cases expect, so a stale pattern fails its test.
  std::size_t at = text.find(from);
  return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

// Cases that edit the text keep the old checksum and are mostly caught by it; those that pass
// through resigned carry a matching one, so their own fault must be noticed. The spaces added by
// TooLarge are legal JSON, which leaves the size as the one objection.
const Damage kDamages[] = {
    {"Empty", [](const std::string&) { return std::string(); }, "not a complete JSON document"},
    {"CutInHalf", [](const std::string& g) { return g.substr(0, g.size() / 2); }, "not a complete JSON document"},
    {"LastBraceLost", [](const std::string& g) { return g.substr(0, g.rfind('}')); }, "not a complete JSON document"},
    {"Binary", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0", 10); }, "not a complete JSON document"},
    {"MoneyEdited", [](const std::string& g) { return replaced(g, "123456", "999999"); }, "checksum does not match"},
    {"KeyRenamed", [](const std::string& g) { return replaced(g, "\"cats\"", "\"dogs\""); }, "checksum does not match"},
    {"TypeEdited", [](const std::string& g) { return replaced(g, "\"float\"", "\"int\""); }, "checksum does not match"},
    {"ChecksumRemoved", [](const std::string& g) { return replaced(g, "\"checksum\"", "\"chucksum\""); }, "no checksum"},
    {"ForeignJson", [](const std::string&) { return std::string(R"({"name": "my notes", "money": 1})"); }, "not a Cat Crew save"},
    {"ForeignArray", [](const std::string&) { return std::string("[1, 2, 3]"); }, "not a Cat Crew save"},
    {"OtherFormat", [](const std::string& g) { return replaced(g, "catcrew-save", "catcrew-sav"); }, "not a Cat Crew save"},
    {"NewerFormat", [](const std::string& g) {
       json d = json::parse(g);
       d["format_version"] = 2;
       return resigned(d);
     }, "save format 2"},
    {"IntBeyond32Bits", [](const std::string& g) {
       json d = json::parse(g);
       // This is 2^32, whose low 32 bits are zero: a reader that cut it down would quietly set
       // money to 0.
       d["prefs"]["money"]["value"] = 4294967296LL;
       return resigned(d);
     }, "not a whole number of 32 bits"},
    {"IntAsText", [](const std::string& g) {
       json d = json::parse(g);
       d["prefs"]["money"]["value"] = "lots";
       return resigned(d);
     }, "not a whole number of 32 bits"},
    {"FloatBeyondFloat", [](const std::string& g) {
       json d = json::parse(g);
       // A finite double, but above the largest float of about 3.4e38, so a plain conversion would
       // not keep it.
       d["prefs"]["time"]["value"] = 1e39;
       return resigned(d);
     }, "out of float range"},
    {"UnknownType", [](const std::string& g) {
       json d = json::parse(g);
       d["prefs"]["money"]["type"] = "bool";
       return resigned(d);
     }, "unknown type"},
    {"EntryWithExtraMember", [](const std::string& g) {
       json d = json::parse(g);
       // The value itself stays valid; the additional member alone must be enough for a refusal.
       d["prefs"]["money"]["note"] = "cheat";
       return resigned(d);
     }, "members a save does not have"},
    {"BadHex", [](const std::string& g) {
       json d = json::parse(g);
       // Two characters make an even length, so the digits are what is wrong.
       d["prefs"]["string_not_utf8"]["bytes_hex"] = "zz";
       return resigned(d);
     }, "not hexadecimal"},
    {"TooLarge", [](const std::string& g) { return g + std::string(kMaxSaveFileBytes, ' '); }, "larger than a save can be"},
    {"DeeplyNested", [](const std::string& g) {
       // The brackets balance, so this is valid JSON 100000 levels deep. The reader has to get
       // through that depth and still report the checksum.
       return replaced(g, "123456", std::string(100000, '[') + std::string(100000, ']'));
     }, "checksum does not match"},
};

class DamagedSave : public SaveFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSave, IsRefusedAndTheStoreKeepsEveryKey) {
  fillLikeAPlayedGame(*store_);
  const fs::path good = dir_ / "good.json";
  ASSERT_EQ(exportSave(*store_, good), "");
  std::string damaged = GetParam().make(readBytes(good));
  // Guards against a damage function that changes nothing.
  ASSERT_NE(damaged, readBytes(good));

  // Moves the store away from the exported state. An import that got partly through would show as
  // money 123456 or a lost after_export.
  store_->setInt("money", 77);
  store_->setInt("after_export", 1);
  const PrefRows before = store_->all();
  const fs::path file = dir_ / "damaged.json";
  writeBytes(file, damaged);

  EXPECT_THAT(importSave(*store_, file), HasSubstr(GetParam().says));
  // Opened again so the comparison sees what is on disk, not what the connection remembers.
  store_ = open();
  EXPECT_TRUE(sameRows(store_->all(), before));
}

INSTANTIATE_TEST_SUITE_P(SaveFile, DamagedSave, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFile, MissingFoldersAndEndlessFilesAreRefusedWithTheReason) {
  store_->setInt("money", 3);
  EXPECT_THAT(importSave(*store_, dir_ / "nowhere.json"), HasSubstr("cannot be opened"));
  EXPECT_THAT(importSave(*store_, dir_), HasSubstr("is a folder"));
  // This device never ends, so the reader must stop at the limit by itself instead of reading to
  // the end first.
  EXPECT_THAT(importSave(*store_, "/dev/zero"), HasSubstr("larger than a save can be"));
  // Export does not create missing folders.
  EXPECT_THAT(exportSave(*store_, dir_ / "no" / "such" / "folder.json"), HasSubstr("cannot write"));
  EXPECT_EQ(store_->getInt("money", 0), 3);
}

TEST(SaveReset, OnlyAPlainYesErases) {
  // Letter case does not matter and the newline may be missing, but the whole answer has to match:
  // "yess" and a leading space are refused. An empty line or the end of input counts as no.
  const std::pair<const char*, bool> answers[] = {
      {"y\n", true}, {"YES\n", true}, {"yes", true}, {"\n", false},
      {"", false},   {"no\n", false}, {"yess\n", false}, {" y\n", false}};
  for (const auto& [typed, erases] : answers) {
    std::istringstream in(typed);
    std::ostringstream out;
    EXPECT_EQ(confirmReset(in, out, "/home/player/.local/share/catcrew"), erases) << "answer: " << typed;
    // The question names the folder whatever the answer, so the player sees what would be erased.
    EXPECT_THAT(out.str(), HasSubstr("Erase the saved game in /home/player/.local/share/catcrew"));
  }
}

TEST(SaveChecksum, IsTheStandardCrc32) {
  EXPECT_EQ(crc32(""), 0u);
  // The customary check value of CRC-32 for these nine digits; a different polynomial, bit order
  // or final inversion would give another result.
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

}  // namespace
}  // namespace cc
