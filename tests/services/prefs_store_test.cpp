/*
 * Drives the preferences store through reopening, second connections, nested batches, killed
 * processes, damaged files and disks that refuse writes. PrefsFile gives a test its own folder and
 * gathers the store's error lines in logs_, so an unexpected line shows in the count; tests that
 * need no file use the in-memory store. Process deaths and file size limits run in a forked child
 * to spare the test runner. Disk failures come from FailingVfs, whose static switches are shared
 * by the whole process and have to be set anew by each test that uses them.
 */
#include "services/prefs_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>  // Required for: writing foreign databases the store must reject
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "failing_vfs.h"

namespace cc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A missing file also reads as an empty string, so callers assert that the bytes are not empty
// where the file has to exist.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Numbered keys; built with append because GCC 12 at -O2 misreports `"literal" + std::string`.
std::string keyOf(std::string_view kind, std::size_t n) {
  return std::string(kind).append(std::to_string(n));
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs body in a child process and returns how the child ended; body's return value is its exit
// status. The child never returns into the test runner.
template <typename Body>
int inChild(Body body) {
  // Output still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  // _exit skips the exit handlers and static destructors, which belong to the test runner.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // This is the raw wait status: read it with WIFEXITED, WEXITSTATUS or WIFSIGNALED, not as an
  // exit code.
  return status;
}

class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/', which must not become a subfolder.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id keeps parallel runs apart and the test name keeps tests within one run apart.
    dir_ = fs::temp_directory_path() / ("catcrew-prefs-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "prefs.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The log callback points into the fixture, so a store must not outlive it. A store held in a
  // local of the test body is closed before TearDown removes the folder.
  std::unique_ptr<PrefsStore> open(PrefsOptions options = {}) {
    return PrefsStore::open(file_, [this](const std::string& line) { logs_.push_back(line); },
                            options);
  }

  // Files in the store's directory whose names mark them as moved aside.
  std::vector<fs::path> asideFiles() const {
    // The prefix also matches the "-wal" and "-shm" files moved along with a database, so one
    // damaged store can yield three entries. The order is whatever the directory listing gives.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().starts_with("prefs.db.damaged-"))
        found.push_back(entry.path());
    return found;
  }

  fs::path dir_;
  fs::path file_;
  std::vector<std::string> logs_;
};

TEST_F(PrefsFile, ValuesReadBackExactlyAfterReopening) {
  // Values that a detour through decimal text or double arithmetic could disturb: fractions with
  // no exact binary form, negative zero, the extremes, a denormal and infinity.
  const float floats[] = {0.2f, 3.0f, -0.0f, 1.0f / 3.0f, std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::infinity()};
  const int32_t ints[] = {0, -1, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()};
  // The empty string must stay distinct from a missing key, the third holds a four-byte UTF-8
  // character, and the last is exactly as long as the limit allows.
  const std::string strings[] = {"", "Velmora", "cat \xF0\x9F\x90\x88 crew",
                                 std::string(PrefsStore::kMaxStringBytes, 'z')};
  {
    // Leaving this block closes the store, so the reads below come from the file and not from
    // memory.
    auto store = open();
    ASSERT_TRUE(store);
    for (std::size_t n = 0; n < std::size(floats); ++n) store->setFloat(keyOf("f", n), floats[n]);
    for (std::size_t n = 0; n < std::size(ints); ++n) store->setInt(keyOf("i", n), ints[n]);
    for (std::size_t n = 0; n < std::size(strings); ++n) store->setString(keyOf("s", n), strings[n]);
  }
  auto store = open();
  ASSERT_TRUE(store);
  // The bits are compared because -0.0f == 0.0f, which would hide a lost sign. The default 7.0f is
  // not among the values, so a missing key shows up too.
  for (std::size_t n = 0; n < std::size(floats); ++n)
    EXPECT_EQ(std::bit_cast<uint32_t>(store->getFloat(keyOf("f", n), 7.0f)),
              std::bit_cast<uint32_t>(floats[n]))
        << "float " << floats[n];
  for (std::size_t n = 0; n < std::size(ints); ++n) EXPECT_EQ(store->getInt(keyOf("i", n), 7), ints[n]);
  for (std::size_t n = 0; n < std::size(strings); ++n)
    EXPECT_EQ(store->getString(keyOf("s", n), "def"), strings[n]) << "string " << n;
  EXPECT_TRUE(logs_.empty());
}

TEST(PrefsStore, AValueStoredWithAnotherTypeReadsAsTheDefault) {
  auto store = PrefsStore::openInMemory();
  ASSERT_TRUE(store);
  store->setInt("int", 5);
  store->setFloat("float", 5.0f);
  store->setString("string", "5");
  // No conversion takes place: 5.0f stored as a float does not read as the int 5, nor does the
  // string "5".
  EXPECT_EQ(store->getInt("float", -1), -1);
  EXPECT_EQ(store->getInt("string", -1), -1);
  EXPECT_EQ(store->getFloat("int", -1.0f), -1.0f);
  EXPECT_EQ(store->getFloat("string", -1.0f), -1.0f);
  EXPECT_EQ(store->getString("int", "def"), "def");
  EXPECT_EQ(store->getString("float", "def"), "def");
  EXPECT_EQ(store->getInt("missing", -1), -1);

  // A write under another type replaces the old value together with its type, so a key never holds
  // an int and a string side by side.
  store->setString("int", "now text");
  EXPECT_EQ(store->getInt("int", -1), -1);
  EXPECT_EQ(store->getString("int", "def"), "now text");
  store->setInt("string", 9);
  EXPECT_EQ(store->getInt("string", -1), 9);
  EXPECT_EQ(store->getString("string", "def"), "def");
}

TEST(PrefsStore, KeysCanBeListedTestedAndDeleted) {
  auto store = PrefsStore::openInMemory();
  ASSERT_TRUE(store);
  store->setString("b", "two");
  store->setInt("a", 1);
  store->setFloat("Z", 0.5f);
  store->setInt("a", 11);

  auto rows = store->all();
  ASSERT_EQ(rows.size(), 3u);
  // Keys are listed in byte order: 'Z' (0x5A) comes before 'a' (0x61). The second write to "a"
  // replaced the first, which leaves three rows.
  EXPECT_EQ(rows[0].first, "Z");
  EXPECT_EQ(rows[0].second.type, PrefType::Float);
  EXPECT_EQ(rows[0].second.f, 0.5f);
  EXPECT_EQ(rows[1].first, "a");
  EXPECT_EQ(rows[1].second.type, PrefType::Int);
  EXPECT_EQ(rows[1].second.i, 11);
  EXPECT_EQ(rows[2].first, "b");
  EXPECT_EQ(rows[2].second.type, PrefType::String);
  EXPECT_EQ(rows[2].second.s, "two");

  EXPECT_TRUE(store->hasKey("b"));
  store->deleteKey("b");
  // Deleting an unknown key is harmless: the two remaining rows are counted below.
  store->deleteKey("never there");
  EXPECT_FALSE(store->hasKey("b"));
  EXPECT_EQ(store->all().size(), 2u);
  store->deleteAll();
  EXPECT_TRUE(store->all().empty());
  EXPECT_FALSE(store->hasKey("a"));
}

TEST(PrefsStore, KeysAndValuesThatLookLikeSqlAreStoredAsText) {
  auto store = PrefsStore::openInMemory();
  ASSERT_TRUE(store);
  // Pasted into a statement, this key would close its string literal and drop the table. It reads
  // back whole only if keys and values reach SQLite as data.
  const std::string key = "x'); DROP TABLE prefs; --";
  store->setString(key, "'; DELETE FROM prefs; --");
  store->setInt("after", 1);
  EXPECT_EQ(store->getString(key, "def"), "'; DELETE FROM prefs; --");
  EXPECT_EQ(store->getInt("after", 0), 1);
  EXPECT_EQ(store->all().size(), 2u);
}

TEST(PrefsStore, OversizedKeysAndStringsAreRefusedAndLogged) {
  std::vector<std::string> logs;
  auto store = PrefsStore::openInMemory([&](const std::string& line) { logs.push_back(line); });
  ASSERT_TRUE(store);
  const std::string longestKey(PrefsStore::kMaxKeyBytes, 'k');
  const std::string tooLongKey(PrefsStore::kMaxKeyBytes + 1, 'k');
  // The limit is inclusive: a key of exactly kMaxKeyBytes is stored without a log line.
  store->setInt(longestKey, 1);
  EXPECT_EQ(store->getInt(longestKey, 0), 1);
  EXPECT_TRUE(logs.empty());

  // Each of the three setters checks the key itself and logs one line per refused write.
  store->setInt(tooLongKey, 2);
  store->setFloat(tooLongKey, 2.0f);
  store->setString(tooLongKey, "2");
  EXPECT_EQ(logs.size(), 3u);
  EXPECT_FALSE(store->hasKey(tooLongKey));

  store->setString("note", "kept");
  // A refused write leaves the earlier value in place; the text is neither cut to fit nor stored
  // empty.
  store->setString("note", std::string(PrefsStore::kMaxStringBytes + 1, 'x'));
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_THAT(logs.back(), HasSubstr("note"));
  EXPECT_EQ(store->getString("note", "def"), "kept");
}

TEST_F(PrefsFile, ASecondOpenSeesCommittedValuesInWalMode) {
  auto first = open();
  ASSERT_TRUE(first);
  first->setInt("money", 120);
  // The commit sits in the WAL while the store is open, and a second connection has to find it
  // there.
  EXPECT_TRUE(fs::exists(dir_ / "prefs.db-wal"));
  EXPECT_EQ(first->synchronousMode(), "NORMAL");

  // The synchronous mode belongs to a connection, so FULL here says nothing about the first store,
  // which keeps NORMAL.
  auto second = open({.sync = PrefsSync::Full});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->getInt("money", 0), 120);
  EXPECT_EQ(second->synchronousMode(), "FULL");
  EXPECT_TRUE(logs_.empty());
}

// A save writes 17 keys of which one or two changed; the others are skipped as already there.
// Whatever another connection or a delete did meanwhile, the value written is what is read.
TEST_F(PrefsFile, AValueWrittenAgainIsStoredWhateverHappenedToTheKeyMeanwhile) {
  auto game = open();
  auto other = open();
  ASSERT_TRUE(game && other);
  game->setInt("money", 5);
  other->setInt("money", 9);
  // The game last wrote 5 itself, but the file now holds 9. Skipping the write because of the
  // remembered 5 would leave 9 behind.
  game->setInt("money", 5);
  // A fresh connection does the reading, so the answer comes from the file and not from what
  // `game` remembers.
  EXPECT_EQ(open()->getInt("money", 0), 5);

  other->setFloat("speed", 2.5f);
  {
    PrefsStore::Batch batch(*game);
    game->setInt("money", 5);
    game->setFloat("speed", 1.5f);
  }
  // The same trap inside a batch: its only write equals the game's last one, yet another
  // connection has changed the file in between.
  other->setFloat("speed", 1.0f);
  {
    PrefsStore::Batch batch(*game);
    game->setFloat("speed", 1.5f);
  }
  EXPECT_EQ(open()->getFloat("speed", 0), 1.5f);

  game->setString("name", "Tom");
  game->deleteKey("name");
  game->setString("name", "Tom");
  // deleteAll must also clear what the store remembers: "name" stays gone, and money, last written
  // as the same 5, has to be stored again.
  game->deleteAll();
  game->setInt("money", 5);
  EXPECT_EQ(open()->getInt("money", 0), 5);
  EXPECT_EQ(open()->getString("name", "none"), "none");
  EXPECT_TRUE(logs_.empty());
}

// The level's labels read the stored count of cats at every delivery: a read is answered from
// what the store knows, yet never hides a commit made by another connection since.
TEST_F(PrefsFile, AReadSeesWhatAnotherConnectionCommittedSinceTheLastRead) {
  auto game = open();
  auto other = open();
  ASSERT_TRUE(game && other);
  game->setInt("cats", 3);
  EXPECT_EQ(game->getInt("cats", 0), 3);
  other->setInt("cats", 4);
  EXPECT_EQ(game->getInt("cats", 0), 4);
  // Another connection may change the type as well as the value, so a remembered type is no more
  // reliable than a remembered number.
  other->setFloat("cats", 2.5f);
  EXPECT_EQ(game->getInt("cats", 0), 0) << "a value of another type reads as the default";
  EXPECT_EQ(game->getFloat("cats", 0), 2.5f);
  other->deleteKey("cats");
  EXPECT_FALSE(game->hasKey("cats"));
  other->setInt("cats", 6);
  {
    // No read happens between the other store's write and this batch, so the batch itself has to
    // notice the new commit.
    PrefsStore::Batch batch(*game);
    EXPECT_EQ(game->getInt("cats", 0), 6) << "a batch starts from the file as it is";
  }
  EXPECT_TRUE(logs_.empty());
}

TEST_F(PrefsFile, ABatchIsOneTransactionCommittedByTheOutermostCommit) {
  auto game = open();
  auto other = open();
  ASSERT_TRUE(game && other);
  game->setInt("level", 1);

  // Batches nest: the inner one below only joins this transaction, and the final commitBatch()
  // makes all three values visible at once.
  game->beginBatch();
  game->setInt("level", 2);
  game->setString("house", "BT1");
  {
    PrefsStore::Batch inner(*game);
    game->setFloat("speed", 1.5f);
  }
  EXPECT_EQ(game->getInt("level", 0), 2) << "a batch sees its own writes";
  // In WAL mode a reader is not blocked by the open write transaction; it sees the last commit,
  // where level is still 1.
  EXPECT_EQ(other->getInt("level", 0), 1) << "an inner commit must not commit";
  EXPECT_FALSE(other->hasKey("speed"));
  game->commitBatch();

  EXPECT_EQ(other->getInt("level", 0), 2);
  EXPECT_EQ(other->getString("house", ""), "BT1");
  EXPECT_EQ(other->getFloat("speed", 0.0f), 1.5f);
  EXPECT_TRUE(logs_.empty());

  game->commitBatch();
  EXPECT_EQ(logs_.size(), 1u) << "a commit without a begin is logged";

  other->beginBatch();
  other->setInt("level", 3);
  // Closing commits the open batch and logs one line, which takes the count from 1 to 2.
  other.reset();
  EXPECT_EQ(game->getInt("level", 0), 3) << "a store closed inside a batch commits it";
  EXPECT_EQ(logs_.size(), 2u);
}

TEST_F(PrefsFile, AKilledProcessKeepsEveryCommitAndNoPartOfAnOpenBatch) {
  for (bool sigkill : {false, true}) {
    SCOPED_TRACE(sigkill ? "SIGKILL" : "_exit");
    // The store opened at the end of the previous round has closed and removed its WAL by now, so
    // deleting the main file is enough to start fresh.
    fs::remove(file_);
    int status = inChild([&] {
      // The child opens its own store because a SQLite connection must not be carried across a
      // fork.
      auto store = PrefsStore::open(file_, {});
      if (!store) return 1;
      store->setInt("money", 500);
      {
        PrefsStore::Batch save(*store);
        for (int k = 0; k < 17; ++k) store->setInt(keyOf("key", k), k);
      }
      // This batch is never committed, so neither the 0 nor any -1 may be seen after the process
      // ends.
      store->beginBatch();
      store->setInt("money", 0);
      for (int k = 0; k < 17; ++k) store->setInt(keyOf("key", k), -1);
      // Both endings skip the store's destructor. A normal return would run it, and closing
      // commits an open batch, which would defeat the test.
      if (sigkill) raise(SIGKILL);
      _exit(0);
    });
    EXPECT_TRUE(sigkill ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("money", -1), 500);
    for (int k = 0; k < 17; ++k) EXPECT_EQ(store->getInt(keyOf("key", k), -2), k);
  }
  EXPECT_TRUE(logs_.empty());
}

// Thousands of saves fill the WAL many times over: the thread folds it into the file while the
// game writes on, and the close folds the rest and removes it.
TEST_F(PrefsFile, WalFoldedAwayFromTheGameLosesNoSaveAndIsGoneAfterTheClose) {
  // A commit adds at least one page to the WAL, so this many saves pass the checkpoint threshold
  // several times over.
  constexpr int kKeys = 40, kSaves = 4 * PrefsStore::kCheckpointPages;
  {
    auto store = open();
    ASSERT_TRUE(store);
    for (int n = 0; n < kSaves; ++n) {
      store->setInt(keyOf("key", n % kKeys), n);
      // Reads the key written seven saves ago while folding may be under way. At n = 50 that is
      // key (50 + 40 - 7) % 40 = 3, last written at n = 43. Adding kKeys keeps the index from
      // going negative, and for n < 7 the key does not exist yet, so -1 is right.
      ASSERT_EQ(store->getInt(keyOf("key", (n + kKeys - 7) % kKeys), -1), n >= 7 ? n - 7 : -1) << n;
    }
    auto other = open();
    ASSERT_TRUE(other);
    // The last pass over the keys wrote these values: with 400 saves, key 3 would hold 400 - 40 +
    // 3 = 363. This needs kSaves to be a multiple of kKeys, so a change to either, or to
    // kCheckpointPages, must keep that.
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(other->getInt(keyOf("key", k), -1), kSaves - kKeys + k);
  }
  EXPECT_FALSE(fs::exists(file_.string() + "-wal"));
  auto store = open();
  ASSERT_TRUE(store);
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(store->getInt(keyOf("key", k), -1), kSaves - kKeys + k);
  EXPECT_TRUE(asideFiles().empty());
  EXPECT_TRUE(logs_.empty());
}

// One way to spoil the file. `name` becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct Damage {
  const char* name;
  void (*make)(const fs::path& file);
};

void randomBytes(const fs::path& file) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(8192, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  writeBytes(file, bytes);
}

void textFile(const fs::path& file) { writeBytes(file, "money = 120\nlevel = 3\n"); }

void truncatedDatabase(const fs::path& file) {
  {
    auto store = PrefsStore::open(file, {});
    PrefsStore::Batch batch(*store);
    // 400 values of 200 bytes come to about 80 KB over many pages. Cutting the file in half
    // therefore keeps a valid header but loses pages it refers to.
    for (int k = 0; k < 400; ++k) store->setString(keyOf("key", k), std::string(200, 'v'));
  }
  // The block above has closed the store, so the rows are in the main file and not in a WAL when
  // it is cut.
  fs::resize_file(file, fs::file_size(file) / 2);
}

// A sound SQLite database whose prefs table has other columns: no integrity check objects to it,
// so the store has to look at the table's shape.
void wrongShape(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, amount INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A header whose write version (byte 18) is past 2 opens read-only: every later save would fail.
void newerWriteVersion(const fs::path& file) {
  {
    auto store = PrefsStore::open(file, {});
    store->setInt("money", 120);
  }
  std::string bytes = readBytes(file);
  bytes[18] = 3;
  writeBytes(file, bytes);
}

// A schema format number (bytes 44 to 47) past 4: "unsupported file format", a plain SQLITE_ERROR.
void unknownSchemaFormat(const fs::path& file) {
  {
    auto store = PrefsStore::open(file, {});
    store->setInt("money", 120);
  }
  std::string bytes = readBytes(file);
  // The number is stored big-endian, so byte 47 is its lowest byte and the format becomes 9.
  bytes[47] = 9;
  writeBytes(file, bytes);
}

// Rows out of key order (the table was filled under another collation): SQLite's quick check
// passes it, a lookup misses rows, and a save lands beside the row it should replace.
void keysOutOfOrder(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // Filled under NOCASE, the rows lie as a, B, c, D, money; byte order would be B, D, a, c, money.
  // Rewriting the schema text changes the declared order without moving a row, so a search on the
  // next open goes the wrong way.
  sqlite3_exec(db,
               "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, value) "
               "WITHOUT ROWID;"
               "INSERT INTO prefs VALUES('a', 0, 1), ('B', 0, 2), ('c', 0, 3), ('D', 0, 4), ('money', 0, 5);"
               "PRAGMA writable_schema=ON;"
               "UPDATE sqlite_master SET sql = 'CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER "
               "NOT NULL, value) WITHOUT ROWID' WHERE name = 'prefs';",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

class DamagedFile : public PrefsFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, IsMovedAsideAndAFreshStoreTakesItsPlace) {
  GetParam().make(file_);
  // Taken before the store opens the file, so that the copy kept aside can be compared with it
  // byte for byte.
  const std::string original = readBytes(file_);
  ASSERT_FALSE(original.empty());

  auto store = open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->all().empty());
  store->setInt("money", 3);
  EXPECT_EQ(store->getInt("money", 0), 3);

  auto aside = asideFiles();
  // Exactly one file: these databases were closed before being spoiled, so no WAL or index has to
  // be moved along.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(readBytes(aside[0]) == original) << "the file kept aside must be left as it was";
  ASSERT_EQ(logs_.size(), 1u);
  // The one line names both the old path and the new one, so the player's data can be found again.
  EXPECT_THAT(logs_[0], HasSubstr(file_.string()));
  EXPECT_THAT(logs_[0], HasSubstr(aside[0].string()));

  store.reset();
  EXPECT_EQ(open()->getInt("money", 0), 3);
  EXPECT_EQ(logs_.size(), 1u) << "the fresh store is not damaged";
}

INSTANTIATE_TEST_SUITE_P(PrefsStore, DamagedFile,
                         ::testing::Values(Damage{"RandomBytes", randomBytes},
                                           Damage{"TextFile", textFile},
                                           Damage{"TruncatedDatabase", truncatedDatabase},
                                           Damage{"WrongShape", wrongShape},
                                           Damage{"NewerWriteVersion", newerWriteVersion},
                                           Damage{"UnknownSchemaFormat", unknownSchemaFormat},
                                           Damage{"KeysOutOfOrder", keysOutOfOrder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, ASecondDamagedFileNeverReplacesTheFirstKeptAside) {
  textFile(file_);
  const std::string text = readBytes(file_);
  // Opening moves the text file aside and leaves a fresh store in its place, which the random
  // bytes then overwrite.
  open().reset();
  randomBytes(file_);
  const std::string random = readBytes(file_);
  ASSERT_TRUE(open());

  std::vector<std::string> kept;
  for (const auto& file : asideFiles()) kept.push_back(readBytes(file));
  ASSERT_EQ(kept.size(), 2u);
  // Either order is accepted because a directory listing has none.
  EXPECT_TRUE((kept[0] == text && kept[1] == random) || (kept[0] == random && kept[1] == text));
  EXPECT_EQ(logs_.size(), 2u);
}

TEST_F(PrefsFile, AnEmptyFileIsANewStoreAndMissingDirectoriesAreMade) {
  // SQLite takes a file of zero bytes for a new database, so it must not count as damage.
  writeBytes(file_, "");
  auto store = open();
  ASSERT_TRUE(store);
  store->setInt("money", 1);
  EXPECT_TRUE(asideFiles().empty());

  auto nested = PrefsStore::open(dir_ / "a" / "b" / "prefs.db",
                                 [this](const std::string& line) { logs_.push_back(line); });
  ASSERT_TRUE(nested);
  nested->setInt("money", 2);
  EXPECT_EQ(nested->getInt("money", 0), 2);
  EXPECT_TRUE(logs_.empty());
}

TEST_F(PrefsFile, WhereNoStoreCanBeMadeTheGamePlaysInMemoryWithOneWarning) {
  writeBytes(dir_ / "plain", "not a folder");
  fs::create_directories(dir_ / "folder");
  // The first path lies below a plain file, so its folder cannot be made; the second is itself a
  // folder where the database should be.
  for (const fs::path& file : {dir_ / "plain" / "prefs.db", dir_ / "folder"}) {
    logs_.clear();
    auto store = PrefsStore::open(file, [this](const std::string& line) { logs_.push_back(line); });
    ASSERT_TRUE(store) << file;
    EXPECT_FALSE(store->savesToDisk());
    store->setInt("money", 5);
    EXPECT_EQ(store->getInt("money", 0), 5);
    ASSERT_EQ(logs_.size(), 1u) << file;
    EXPECT_THAT(logs_[0], HasSubstr(file.string()));
    EXPECT_THAT(logs_[0], HasSubstr("will not be saved"));
  }
  // The folder in the way is left alone: it is not moved aside like a damaged file.
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

// What a killed game leaves: the main file holding most keys, and a WAL with the last commit
// beside it, with its index.
void killedWithWal(const fs::path& file) {
  {
    auto store = PrefsStore::open(file, {});
    PrefsStore::Batch batch(*store);
    for (int k = 0; k < 400; ++k) store->setString(keyOf("key", k), std::string(200, 'v'));
  }
  // The first store has closed and folded its 400 keys into the main file. The child's _exit then
  // skips the close, so money = 500 stays in the WAL.
  inChild([&] {
    auto store = PrefsStore::open(file, {});
    store->setInt("money", 500);
    _exit(0);
    // Never reached, but it gives the lambda an int result, which inChild passes on to _exit.
    return 0;
  });
}

TEST_F(PrefsFile, ADamagedStoreIsKeptAsideWithItsWalAndIndexExactlyAsFound) {
  killedWithWal(file_);
  // A page of keys the last commit did not touch goes bad on the disk.
  std::string bytes = readBytes(file_);
  // The third page, bytes 8192 to 12287, is overwritten next and has to lie well inside the file.
  ASSERT_GT(bytes.size(), 4u * 4096);
  for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
  writeBytes(file_, bytes);
  // Both are read before the store is opened, since opening a database with a WAL can change the
  // index or fold the WAL.
  const std::string wal = readBytes(file_.string() + "-wal"), shm = readBytes(file_.string() + "-shm");
  ASSERT_FALSE(wal.empty());
  ASSERT_FALSE(shm.empty());

  auto store = open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->all().empty());
  auto aside = asideFiles();
  ASSERT_EQ(aside.size(), 3u);
  // Sorting puts the bare name first because it is a prefix of the other two, then "-shm" before
  // "-wal".
  std::sort(aside.begin(), aside.end());
  EXPECT_TRUE(readBytes(aside[0]) == bytes) << "the damaged file as found";
  EXPECT_EQ(aside[1].string(), aside[0].string() + "-shm");
  EXPECT_TRUE(readBytes(aside[1]) == shm) << "its WAL index as found";
  EXPECT_EQ(aside[2].string(), aside[0].string() + "-wal");
  EXPECT_TRUE(readBytes(aside[2]) == wal) << "its WAL as found, not folded into the damaged file";
  ASSERT_EQ(logs_.size(), 1u);
}

// One reason for refused writes, combined with how the last session ended. The first two flags are
// copied to the switches of FailingVfs.
struct Unwritable {
  const char* name;
  bool readOnly;
  bool diskFull;
  bool killed;  // the last commit is still in the WAL
};

class UnwritableStore : public PrefsFile, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableStore, ShowsTheSavedGameWithOneWarningAndWritesNothing) {
  const Unwritable& c = GetParam();
  // The saved game is made through the normal file system, before any failure is switched on.
  if (c.killed) {
    killedWithWal(file_);
  } else {
    open()->setInt("money", 500);
  }
  const std::string before = readBytes(file_);
  test::FailingVfs::install();
  test::FailingVfs::readOnly = c.readOnly;
  test::FailingVfs::diskFull = c.diskFull;

  auto store = open({.vfs = test::FailingVfs::kName});
  // A store that cannot write still opens: it shows the saved values and keeps new ones in memory
  // only.
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->savesToDisk());
  EXPECT_EQ(store->getInt("money", 0), 500) << "the saved progress shows";
  store->setInt("money", 600);
  // With the write of 600 this makes 21 writes, none of which may add to the single warning.
  for (int k = 0; k < 20; ++k) store->setInt(keyOf("save", k), k);
  EXPECT_EQ(store->getInt("money", 0), 600) << "the game plays on in memory";
  ASSERT_EQ(logs_.size(), 1u) << "one warning, none per write";
  EXPECT_THAT(logs_[0], HasSubstr(file_.string()));
  EXPECT_THAT(logs_[0], HasSubstr("progress will not be saved"));
  // Closed before the bytes are compared, so a write during the close would be caught as well.
  store.reset();

  test::FailingVfs::install();
  EXPECT_TRUE(readBytes(file_) == before);
  // After a kill the 500 is only in the WAL, so this also shows that the WAL was neither removed
  // nor emptied.
  EXPECT_EQ(open()->getInt("money", 0), 500);
}

INSTANTIATE_TEST_SUITE_P(PrefsStore, UnwritableStore,
                         ::testing::Values(Unwritable{"ReadOnlyFile", true, false, false},
                                           Unwritable{"ReadOnlyAfterAKill", true, false, true},
                                           Unwritable{"FullDiskAtStart", false, true, false},
                                           Unwritable{"FullDiskAfterAKill", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, ADiskThatFillsDuringPlayWarnsAtMostOnceAMinute) {
  test::FailingVfs::install();
  // The test moves this clock by hand, in seconds, so no real minute has to pass.
  double now = 1000;
  std::vector<std::string> warnings;
  // Warnings go to their own callback, separate from the error lines in logs_, which must stay
  // empty here.
  auto store = open({.logWarning = [&](const std::string& line) { warnings.push_back(line); },
                     .clock = [&] { return now; },
                     .vfs = test::FailingVfs::kName});
  ASSERT_TRUE(store);
  store->setInt("money", 5);
  // The disk fills only after the open and the first save, so the store is writing to the file and
  // does not start in memory.
  test::FailingVfs::diskFull = true;
  for (int k = 0; k < 50; ++k) {
    PrefsStore::Batch save(*store);
    store->setInt("money", k);
  }
  EXPECT_EQ(warnings.size(), 1u);
  // 59 seconds after the first warning the next failure stays silent; two more make 61, and the
  // failure after that is reported.
  now += 59;
  store->setInt("money", 7);
  EXPECT_EQ(warnings.size(), 1u);
  now += 2;
  store->setInt("money", 8);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[1], HasSubstr("more writes failed"));
  EXPECT_EQ(store->getInt("money", 0), 5) << "the failed writes are lost, the store keeps working";

  test::FailingVfs::diskFull = false;
  // Once there is room again, writes succeed without reopening the store.
  store->setInt("money", 9);
  EXPECT_EQ(store->getInt("money", 0), 9);
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(logs_.empty()) << "a full disk is a warning, not an error";
  test::FailingVfs::install();
}

TEST_F(PrefsFile, WritesAgainstALockedFileAreLoggedOnceEachAndLost) {
  auto holder = open();
  // A timeout of 0 makes a locked write fail at once instead of waiting for the holder.
  auto blocked = open({.busyTimeoutMs = 0});
  ASSERT_TRUE(holder && blocked);
  // The open batch with a write in it holds SQLite's single write lock until commitBatch().
  holder->beginBatch();
  holder->setInt("money", 1);

  blocked->setInt("level", 2);
  EXPECT_EQ(logs_.size(), 1u);
  // The failed begin and its commit log one line between them, and the commit must still be called
  // to keep the pair balanced.
  blocked->beginBatch();
  blocked->commitBatch();
  EXPECT_EQ(logs_.size(), 2u);
  EXPECT_FALSE(blocked->hasKey("level"));
  EXPECT_THAT(logs_[0], HasSubstr("level"));

  holder->commitBatch();
  // The refused write is not queued or tried again; the value is stored only because it is set
  // once more after the lock is gone.
  blocked->setInt("level", 2);
  EXPECT_EQ(logs_.size(), 2u);
  EXPECT_EQ(holder->getInt("level", 0), 2);
  EXPECT_EQ(blocked->getInt("money", 0), 1);
}

TEST_F(PrefsFile, AWriteTheDiskRefusesIsLoggedAndTheStoreKeepsWorking) {
  open()->setInt("money", 7);
  // A file size limit makes the disk refuse writes for this process only.
  int status = inChild([&] {
    std::vector<std::string> logs;
    auto store = PrefsStore::open(file_, [&](const std::string& line) { logs.push_back(line); });
    if (!store) return 1;
    // Ignoring the signal turns a write past the limit into an error return; by default it would
    // end the process.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 64 KiB and the string below 512 KiB, so the write cannot fit, while the small
    // file already there can still be read.
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    store->setString("save", std::string(512 * 1024, 's'));
    // The exit codes tell the failures apart: 1 no store, 2 wrong logging or a stored key, 3 money
    // lost. The child's log lines have to be checked here, as its memory is not shared with the
    // parent.
    if (logs.size() != 1 || store->hasKey("save")) return 2;
    return store->getInt("money", 0) == 7 ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(open()->getInt("money", 0), 7);
  EXPECT_TRUE(logs_.empty());
}

TEST_F(PrefsFile, ReplacingEveryKeyIsAllOrNothing) {
  auto store = open();
  store->setInt("money", 7);
  store->setInt("house_units", 3);
  const std::vector<std::pair<std::string, PrefValue>> restored = {
      {"cats", {.type = PrefType::Int, .i = 4, .f = 0, .s = {}}},
      {"catSpeed", {.type = PrefType::Float, .i = 0, .f = 0.35f, .s = {}}},
      {"_timer", {.type = PrefType::String, .i = 0, .f = 0, .s = "Standby"}}};
  // The new set replaces the old one and is not merged into it, so money and house_units are gone.
  ASSERT_TRUE(store->replaceAll(restored));
  EXPECT_FALSE(store->hasKey("money"));
  EXPECT_EQ(open()->getInt("cats", 0), 4);
  EXPECT_EQ(store->all().size(), 3u);

  auto tooLong = restored;
  // The first three entries are valid and only the fourth key is one byte too long, yet the whole
  // replacement is refused.
  tooLong.push_back({std::string(PrefsStore::kMaxKeyBytes + 1, 'k'), {}});
  EXPECT_FALSE(store->replaceAll(tooLong));
  store->beginBatch();
  // Inside a batch a replacement is refused, even an empty one, which outside would leave the
  // store with no keys.
  EXPECT_FALSE(store->replaceAll({}));
  store->commitBatch();
  // Two refusals, one line each; the begin and commit around the second add none.
  EXPECT_EQ(logs_.size(), 2u);
  EXPECT_EQ(store->all().size(), 3u);
}

TEST_F(PrefsFile, AReplacementTheDiskRefusesHalfWayChangesNothing) {
  open()->setInt("money", 7);
  int status = inChild([&] {
    auto store = PrefsStore::open(file_, {});
    if (!store) return 1;
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    PrefValue big{.type = PrefType::String, .i = 0, .f = 0, .s = std::string(512 * 1024, 's')};
    // "cats" is small and "save" is far over the limit, so the replacement fails with part of its
    // work done. Returning true here would claim a success that never reached the disk.
    if (store->replaceAll({{"cats", {}}, {"save", big}})) return 2;
    // The rollback has to bring back the deleted money and take out the new cats; checking only
    // one would miss half of it.
    return store->getInt("money", 0) == 7 && !store->hasKey("cats") ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent reads the file afresh to confirm that the child left nothing half-written on disk.
  auto store = open();
  EXPECT_EQ(store->getInt("money", 0), 7);
  EXPECT_EQ(store->all().size(), 1u);
}

}  // namespace
}  // namespace cc
