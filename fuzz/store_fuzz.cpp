// The preferences store's loader on hostile files. The first byte chooses the form:
//   even  the rest is the store file's bytes as they lie on disk (a damaged or foreign file);
//   odd   the rest describes rows that go into a store of the right shape through SQLite itself,
//         each: a type byte, a key length byte, the key, a value kind byte and its bytes, so that
//         the loader meets unknown types, keys that are not UTF-8, NULLs, blobs, huge numbers and
//         text where a number belongs.
// The store must open (moving a bad file aside), read every key back without crashing, and take
// writes afterwards.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "services/prefs_store.h"

namespace {

namespace fs = std::filesystem;

void writeRows(const fs::path& file, const uint8_t* data, size_t size) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  // One transaction without syncs: the file is only the fuzzer's input, not a store to keep.
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
  size_t i = 0;
  auto take = [&](size_t n) {
    const uint8_t* at = data + i;
    i += n;
    return at;
  };
  while (i + 3 <= size) {
    const int type = static_cast<int8_t>(*take(1));
    const size_t keyLength = std::min<size_t>(*take(1), size - i);
    const char* key = reinterpret_cast<const char*>(take(keyLength));
    if (i >= size) break;
    const uint8_t kind = *take(1) % 5;
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, key, static_cast<int>(keyLength), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, type);
    const size_t rest = size - i;
    if (kind == 0) {
      sqlite3_bind_null(insert, 3);
    } else if (kind == 1 && rest >= 8) {
      int64_t v;
      std::memcpy(&v, take(8), 8);
      sqlite3_bind_int64(insert, 3, v);
    } else if (kind == 2 && rest >= 8) {
      double v;
      std::memcpy(&v, take(8), 8);
      sqlite3_bind_double(insert, 3, v);
    } else {
      const size_t length = rest > 0 ? std::min<size_t>(data[i], rest - 1) : 0;
      if (rest > 0) take(1);
      const uint8_t* bytes = take(length);
      if (kind == 3)
        sqlite3_bind_text(insert, 3, reinterpret_cast<const char*>(bytes), static_cast<int>(length), SQLITE_TRANSIENT);
      else
        sqlite3_bind_blob(insert, 3, bytes, static_cast<int>(length), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20) return -1;
  static const fs::path root = [] {
    std::optional<fs::path> dir = cc::makeFreshDirectory("catcrew-store-fuzz");
    if (!dir) std::abort();
    return *dir;
  }();
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  const fs::path file = root / "prefs.sqlite";
  if (data[0] % 2 == 0) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                                static_cast<std::streamsize>(size - 1));
  } else {
    writeRows(file, data + 1, size - 1);
  }
  {
    // NORMAL skips the fsync of every commit: the loader is the same, and the fuzzer ten times faster.
    std::string errors;
    std::unique_ptr<cc::PrefsStore> store = cc::PrefsStore::open(
        file, [&errors](const std::string& e) { errors += e + "\n"; }, {.sync = cc::PrefsSync::Normal});
    if (!store) {
      std::fprintf(stderr, "no store could be opened; it said:\n%s", errors.c_str());
      std::abort();
    }
    for (const auto& [key, value] : store->all()) {
      store->getInt(key, 1);
      store->getFloat(key, 1.0f);
      store->getString(key, "x");
    }
    // Whatever the file was, the game's next save must land.
    store->setInt("money", 5);
    if (store->getInt("money", 0) != 5) {
      std::fprintf(stderr, "a write after opening was lost; the store said:\n%s", errors.c_str());
      std::abort();
    }
  }
  fs::remove_all(root, ec);
  return 0;
}
