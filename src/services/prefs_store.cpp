#include "services/prefs_store.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace cc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSql[] = {
    "SELECT type, value FROM prefs WHERE key = ?1",
    "REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    "SELECT key, type, value FROM prefs ORDER BY key",
    // IMMEDIATE takes the write lock up front, so a second game instance fails at the start of a
    // save rather than half-way through it.
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA synchronous",
    "PRAGMA data_version",
};

// `value` has no declared type, so each row keeps the storage class it was written with: an
// INTEGER, a REAL holding double(float) (which converts back to the same float exactly) or TEXT.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr const char* kTableShape = "key:TEXT:1,type:INTEGER:0,value::0";

// Leaves a statement ready for its next use and lets go of its read snapshot.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // A null pointer would bind SQL NULL; an empty view may carry one.
  sqlite3_bind_text(statement, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                    SQLITE_STATIC);
}

// Runs a one-off set-up statement and returns the first column of its first row.
int queryText(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  out.clear();
  if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW)
    if (const auto* text = sqlite3_column_text(statement, 0)) out = reinterpret_cast<const char*>(text);
  sqlite3_finalize(statement);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnString(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

std::optional<PrefValue> rowValue(sqlite3_stmt* statement, int typeColumn) {
  const int column = typeColumn + 1;
  const int storage = sqlite3_column_type(statement, column);
  PrefValue value;
  value.type = static_cast<PrefType>(sqlite3_column_int(statement, typeColumn));
  if (value.type == PrefType::Int && storage == SQLITE_INTEGER) {
    int64_t wide = sqlite3_column_int64(statement, column);
    value.i = static_cast<int32_t>(wide);
    if (value.i == wide) return value;
  } else if (value.type == PrefType::Float && storage == SQLITE_FLOAT) {
    value.f = static_cast<float>(sqlite3_column_double(statement, column));
    return value;
  } else if (value.type == PrefType::String && storage == SQLITE_TEXT) {
    value.s = columnString(statement, column);
    return value;
  }
  // A row whose type and contents disagree (some other tool wrote it) reads as missing.
  return std::nullopt;
}

std::optional<std::string> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A path as the path part of an SQLite URI: the characters that would end it or start an escape
// are percent-encoded.
std::string uriPath(const fs::path& file) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : fs::absolute(file).string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string timeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves the damaged file and its WAL companions aside under one new name that is not yet taken.
// Companions that only the check made (SQLite opens them for a WAL file) were not part of what was
// found: they are removed, not kept.
bool moveAside(const fs::path& file, bool hadWal, bool hadShm, fs::path& aside, std::string& why) {
  std::string base = file.string() + ".damaged-" + timeStamp();
  std::error_code ec;
  aside = base;
  for (int n = 2; fs::exists(aside, ec); ++n)
    aside = base + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec) {
    why = "could not rename it to " + aside.string() + ": " + ec.message();
    return false;
  }
  // A stale WAL left beside the fresh file would be replayed into it.
  for (auto [suffix, found] : {std::pair{"-wal", hadWal}, std::pair{"-shm", hadShm}}) {
    fs::path companion = file.string() + suffix;
    if (found)
      fs::rename(companion, aside.string() + suffix, ec);
    else
      fs::remove(companion, ec);
  }
  return true;
}

}  // namespace

class PrefsStore::Checkpointer {
 public:
  Checkpointer(std::string file, std::string vfs) : file_(std::move(file)), vfs_(std::move(vfs)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  /// Asks for a checkpoint soon; returns at once.
  void request() {
    {
      std::lock_guard lock(mutex_);
      due_ = true;
    }
    wake_.notify_one();
  }

 private:
  // A new connection finds the WAL at its first read of the file; until then a checkpoint does
  // nothing.
  sqlite3* connect() const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs_.empty() ? nullptr : vfs_.c_str()) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) == SQLITE_OK)
      return db;
    sqlite3_close(db);
    return nullptr;
  }

  void run() {
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return due_ || stop_; });
      if (stop_) break;
      due_ = false;
      lock.unlock();
      // A checkpoint that fails, or finds the game's connection busy, leaves the pages in the WAL,
      // where they are read as before; the next request tries again.
      if (!db) db = connect();
      if (db) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
  }

  const std::string file_, vfs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false, stop_ = false;
  std::thread thread_;  // last: it reads the members above from its first moment
};

// The WAL starts again from its first page at the first commit after a checkpoint has folded all
// of it; until then it keeps growing past the mark, and the thread is asked again every quarter
// of it rather than at every commit.
int PrefsStore::walCommitted(void* self, sqlite3* db, const char* name, int pages) {
  auto& store = *static_cast<PrefsStore*>(self);
  if (pages >= kBackstopPages) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= kCheckpointPages &&
             (pages < store.askedAt_ || pages >= store.askedAt_ + kCheckpointPages / 4)) {
    store.askedAt_ = pages;
    store.checkpointer_->request();
  }
  return SQLITE_OK;
}

PrefsStore::PrefsStore(sqlite3* db, ErrorLog logError, const PrefsOptions& options)
    : db_(db), logError_(std::move(logError)), logWarning_(options.logWarning), clock_(options.clock) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

PrefsStore::~PrefsStore() {
  if (batchDepth_ > 0) {
    log("prefs: store closed inside a batch; committing it");
    batchDepth_ = 1;
    commitBatch();
  }
  checkpointer_.reset();
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& file, ErrorLog logError,
                                             PrefsOptions options) {
  auto fail = [&](const std::string& why) {
    if (logError) logError("prefs: cannot open store " + file.string() + ": " + why);
    return nullptr;
  };
  // Whatever cannot be written is read into memory: the saved game shows and plays, unsaved.
  auto unsaved = [&](const std::string& why) -> std::unique_ptr<PrefsStore> {
    std::string readWhy;
    auto store = readIntoMemory(file, logError, options, readWhy);
    if (!store) return fail(why);
    store->warn("prefs: cannot save to " + file.string() + " (" + why + "); " +
                (readWhy.empty() ? "showing the saved progress, but progress will not be saved"
                                 : "starting a game that will not be saved, as the store cannot be read either (" +
                                       readWhy + ")"));
    return store;
  };
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return unsaved("cannot create its directory: " + ec.message());
  }
  const bool hadWal = fs::exists(file.string() + "-wal", ec), hadShm = fs::exists(file.string() + "-shm", ec);
  // Opening a WAL file rebuilds its index; should the file turn out damaged, the index is put back
  // as it was found. [Limit: an index above 4 MiB is kept as rebuilt]
  std::optional<std::string> shmFound;
  if (hadShm && fs::file_size(file.string() + "-shm", ec) <= 4u << 20) shmFound = readFile(file.string() + "-shm");
  Verdict verdict;
  std::string why;
  auto store = connect(file.string(), logError, options, Access::ReadWrite, verdict, why);
  if (verdict == Verdict::Ok) {
    if (store->canWrite(why)) return store;
    store.reset();
    return unsaved(why);
  }
  if (verdict == Verdict::Failed) return unsaved(why);

  fs::path aside;
  std::string moveWhy;
  if (!moveAside(file, hadWal, hadShm, aside, moveWhy)) {
    if (logError) logError("prefs: store " + file.string() + " is damaged (" + why + ") and " + moveWhy);
    return unsaved("it is damaged and cannot be moved aside");
  }
  if (shmFound) writeFile(aside.string() + "-shm", *shmFound);
  if (logError)
    logError("prefs: store " + file.string() + " is damaged (" + why + "); moved it to " +
             aside.string() + " and started a fresh store");
  store = connect(file.string(), logError, options, Access::ReadWrite, verdict, why);
  if (verdict != Verdict::Ok) return fail("a fresh store failed too: " + why);
  return store;
}

std::unique_ptr<PrefsStore> PrefsStore::openInMemory(ErrorLog logError) {
  Verdict verdict;
  std::string why;
  auto store = connect(":memory:", logError, {}, Access::ReadWrite, verdict, why);
  if (verdict == Verdict::Ok) {
    store->savesToDisk_ = false;
    return store;
  }
  if (logError) logError("prefs: cannot open an in-memory store: " + why);
  return nullptr;
}

std::unique_ptr<PrefsStore> PrefsStore::readIntoMemory(const fs::path& file, const ErrorLog& logError,
                                                       const PrefsOptions& options, std::string& why) {
  Verdict verdict;
  PrefsOptions inMemory = options;
  inMemory.vfs.clear();  // memory is never the disk that failed
  auto memory = connect(":memory:", logError, inMemory, Access::ReadWrite, verdict, why);
  if (!memory) return nullptr;
  memory->savesToDisk_ = false;
  why.clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    why = "there is no saved game";
    return memory;
  }
  // A folder that cannot be written may have no room for the WAL's index either; an immutable
  // open reads the file as it lies, without the index (and without commits still in the WAL).
  for (const std::string& name : {file.string(), "file:" + uriPath(file) + "?immutable=1"}) {
    auto disk = connect(name, logError, options, name == file.string() ? Access::ReadOnly : Access::ReadOnlyUri,
                        verdict, why);
    if (verdict != Verdict::Ok) continue;
    why.clear();
    if (!disk->statements_[All]) return memory;  // a file with no table yet: nothing saved
    PrefsStore::Batch batch(*memory);
    for (auto& [key, value] : disk->all()) {
      switch (value.type) {
        case PrefType::Int: memory->setInt(key, value.i); break;
        case PrefType::Float: memory->setFloat(key, value.f); break;
        case PrefType::String: memory->setString(key, value.s); break;
      }
    }
    return memory;
  }
  return memory;
}

namespace {

/// Byte 18 of an SQLite header is the file format version a writer needs: 1 (journal) or 2 (WAL)
/// today; anything higher makes SQLite open the file read-only.
bool headerAsksNewerWriter(const char* file) {
  if (!file || !*file) return false;
  std::ifstream in(file, std::ios::binary);
  char header[19] = {};
  if (!in.read(header, sizeof header)) return false;
  return static_cast<unsigned char>(header[18]) > 2;
}

}  // namespace

std::unique_ptr<PrefsStore> PrefsStore::connect(const std::string& name, ErrorLog logError,
                                                const PrefsOptions& options, Access access,
                                                Verdict& verdict, std::string& why) {
  sqlite3* db = nullptr;
  const bool readOnly = access != Access::ReadWrite;
  // The store's connection is the main thread's alone (the checkpoint thread has its own): SQLite's
  // lock around every call on it, three or four a statement, is left out.
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    (access == Access::ReadOnlyUri ? SQLITE_OPEN_URI : 0) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, options.vfs.empty() ? nullptr : options.vfs.c_str());
  // The store owns the handle from here on, even a failed one, so it is always closed.
  std::unique_ptr<PrefsStore> store(new PrefsStore(db, std::move(logError), options));
  if (rc != SQLITE_OK) {
    verdict = Verdict::Failed;
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  verdict = store->setUp(options, readOnly, why);
  // Closing the last connection folds the WAL into the main file and deletes it; a damaged store
  // is kept aside exactly as it was found, companions and all.
  if (verdict == Verdict::Damaged) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (verdict != Verdict::Ok) return nullptr;
  if (!readOnly && store->wal_) {
    // Without a thread (none can be made), SQLite's own checkpoints in the commit stay on.
    try {
      store->checkpointer_ = std::make_unique<Checkpointer>(name, options.vfs);
      sqlite3_wal_hook(db, walCommitted, store.get());
    } catch (const std::system_error&) {
    }
  }
  return store;
}

bool PrefsStore::canWrite(std::string& why) {
  if (sqlite3_db_readonly(db_, "main") == 1) {
    why = "the file is read-only";
    return false;
  }
  // Rewriting the header's user version with its own value changes nothing but still has to
  // reach the disk: a full disk or a folder without room for the WAL says so here, at start.
  std::string version;
  queryText(db_, "PRAGMA user_version", version);
  const std::string probe = "PRAGMA user_version = " + (version.empty() ? std::string("0") : version);
  std::string unused;
  if (queryText(db_, probe.c_str(), unused) != SQLITE_OK) {
    why = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

PrefsStore::Verdict PrefsStore::setUp(const PrefsOptions& options, bool readOnly, std::string& why) {
  auto verdictFor = [&](int rc) {
    why = sqlite3_errmsg(db_);
    switch (rc & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_NOMEM:
      case SQLITE_IOERR:
      case SQLITE_CANTOPEN:
      case SQLITE_FULL:
      case SQLITE_PERM:
      case SQLITE_READONLY:
      case SQLITE_AUTH:
      case SQLITE_PROTOCOL:
      case SQLITE_INTERRUPT:
        return Verdict::Failed;
      default:
        return Verdict::Damaged;
    }
  };
  std::string text;
  // Checks come before the first write (switching to WAL rewrites the header), so a damaged file
  // is moved aside exactly as it was found. The first read is where a foreign file shows up.
  // The full check, not the quick one: the quick check passes a table whose rows are out of key
  // order, where a lookup misses a row and a save then lands beside the old one and is never read
  // back. A store of a few dozen keys checks in well under a millisecond.
  if (int rc = queryText(db_, "PRAGMA integrity_check(1)", text)) return verdictFor(rc);
  if (text != "ok") {
    why = "integrity check: " + text;
    return Verdict::Damaged;
  }
  // A header that asks for a newer SQLite to write it (a damaged or foreign file) opens read-only:
  // every save would then fail. Such a file is no store the game can keep. A file that is merely
  // write-protected (or a disk that refuses writes) is another matter: its saved game is shown.
  if (!readOnly && sqlite3_db_readonly(db_, "main") == 1 && headerAsksNewerWriter(sqlite3_db_filename(db_, "main"))) {
    why = "SQLite can only read it (its header asks for a newer file format to write)";
    return Verdict::Damaged;
  }
  const char* shape =
      "SELECT group_concat(name || ':' || type || ':' || pk, ',') FROM pragma_table_info('prefs')";
  if (int rc = queryText(db_, shape, text)) return verdictFor(rc);
  if (!text.empty() && text != kTableShape) {
    why = "its prefs table has the wrong columns: " + text;
    return Verdict::Damaged;
  }
  const bool fresh = text.empty();
  if (readOnly) {
    // Only read: a missing table is an empty store, and no statement but the listing is needed.
    if (fresh) return Verdict::Ok;
    if (int rc = sqlite3_prepare_v2(db_, kSql[All], -1, &statements_[All], nullptr)) return verdictFor(rc);
    return Verdict::Ok;
  }
  if (int rc = queryText(db_, "PRAGMA journal_mode=WAL", text)) return verdictFor(rc);
  wal_ = text == "wal";
  if (!wal_ && text != "memory") log("prefs: journal mode is " + text + ", not WAL; writes will be slower");
  const char* sync = options.sync == PrefsSync::Full ? "PRAGMA synchronous=FULL"
                                                     : "PRAGMA synchronous=NORMAL";
  if (int rc = queryText(db_, sync, text)) return verdictFor(rc);
  if (fresh) {
    if (int rc = queryText(db_, kCreateTable, text)) return verdictFor(rc);
  }
  for (int i = 0; i < StatementCount; ++i) {
    int rc = sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                                nullptr);
    if (rc != SQLITE_OK) return verdictFor(rc);
  }
  return Verdict::Ok;
}

void PrefsStore::log(const std::string& line) const {
  if (logError_) logError_(line);
}

void PrefsStore::warn(const std::string& line) const {
  if (logWarning_)
    logWarning_(line);
  else
    log(line);
}

void PrefsStore::diskRefused(const std::string& line) {
  const double now = clock_();
  if (warnedDisk_ && now - lastDiskWarning_ < kDiskWarningSeconds) {
    ++diskFailuresUnreported_;
    return;
  }
  std::string text = line + "; playing on, but progress is not being saved";
  if (diskFailuresUnreported_ > 0)
    text += " (" + std::to_string(diskFailuresUnreported_) + " more writes failed since the last warning)";
  warn(text);
  warnedDisk_ = true;
  lastDiskWarning_ = now;
  diskFailuresUnreported_ = 0;
}

bool PrefsStore::run(Statement statement, std::string_view what, std::string_view key) {
  sqlite3_stmt* s = statements_[statement];
  ResetOnExit reset{s};
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  // A failed write, or a transaction SQLite rolled back, leaves the file unknown.
  known_.clear();
  std::string line = "prefs: could not " + std::string(what);
  if (!key.empty()) line += " \"" + std::string(key) + "\"";
  line += ": " + std::string(sqlite3_errmsg(db_));
  // A full or failing disk would refuse every save of the game, a line each: say it once a minute.
  const int primary = sqlite3_extended_errcode(db_) & 0xff;
  if (primary == SQLITE_FULL || primary == SQLITE_IOERR)
    diskRefused(line);
  else
    log(line);
  return false;
}

bool PrefsStore::keyFits(std::string_view key) const {
  if (key.size() <= kMaxKeyBytes) return true;
  log("prefs: refused a key of " + std::to_string(key.size()) + " bytes (limit " +
      std::to_string(kMaxKeyBytes) + "), starting \"" + std::string(key.substr(0, 32)) + "\"");
  return false;
}

void PrefsStore::checkOthers() const {
  if (!statements_[DataVersion]) return;
  sqlite3_stmt* s = statements_[DataVersion];
  ResetOnExit reset{s};
  const int64_t version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  if (version != dataVersion_ || version < 0) known_.clear();
  dataVersion_ = version;
}

std::optional<PrefValue> PrefsStore::read(std::string_view key) const {
  if (key.size() > kMaxKeyBytes) return std::nullopt;
  // Looked at before the query: a commit by another connection after the look leaves the value
  // read fresh, and the next look forgets it with the rest.
  if (statements_[DataVersion]) {
    if (batchDepth_ == 0) checkOthers();
    if (auto it = known_.find(key); it != known_.end()) return it->second;
  }
  sqlite3_stmt* s = statements_[Get];
  ResetOnExit reset{s};
  bindText(s, 1, key);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    std::optional<PrefValue> value = rowValue(s, 0);
    if (value && statements_[DataVersion]) known_.insert_or_assign(std::string(key), *value);
    return value;
  }
  if (rc != SQLITE_DONE) log("prefs: could not read \"" + std::string(key) + "\": " + sqlite3_errmsg(db_));
  return std::nullopt;
}

bool PrefsStore::holds(std::string_view key, const PrefValue& value) {
  // Inside a batch this connection holds the write lock, taken after a look: nobody else commits.
  if (batchDepth_ == 0) checkOthers();
  auto it = known_.find(key);
  if (it == known_.end() || it->second.type != value.type) return false;
  switch (value.type) {
    case PrefType::Int:
      return it->second.i == value.i;
    case PrefType::Float:
      return std::memcmp(&it->second.f, &value.f, sizeof value.f) == 0;
    case PrefType::String:
      return it->second.s == value.s;
  }
  return false;
}

void PrefsStore::write(std::string_view key, PrefValue value) {
  if (holds(key, value)) return;
  sqlite3_stmt* s = bindSet(key, value.type);
  if (!s) return;
  if (value.type == PrefType::Int) sqlite3_bind_int(s, 3, value.i);
  if (value.type == PrefType::Float) sqlite3_bind_double(s, 3, static_cast<double>(value.f));
  if (value.type == PrefType::String) bindText(s, 3, value.s);
  if (run(Set, "write", key)) known_.insert_or_assign(std::string(key), std::move(value));
}

int32_t PrefsStore::getInt(std::string_view key, int32_t def) const {
  auto value = read(key);
  return value && value->type == PrefType::Int ? value->i : def;
}

float PrefsStore::getFloat(std::string_view key, float def) const {
  auto value = read(key);
  return value && value->type == PrefType::Float ? value->f : def;
}

std::string PrefsStore::getString(std::string_view key, std::string_view def) const {
  auto value = read(key);
  return value && value->type == PrefType::String ? std::move(value->s) : std::string(def);
}

bool PrefsStore::hasKey(std::string_view key) const { return read(key).has_value(); }

sqlite3_stmt* PrefsStore::bindSet(std::string_view key, PrefType type) {
  if (!keyFits(key)) return nullptr;
  sqlite3_stmt* s = statements_[Set];
  bindText(s, 1, key);
  sqlite3_bind_int(s, 2, static_cast<int>(type));
  return s;
}

void PrefsStore::setInt(std::string_view key, int32_t value) {
  write(key, PrefValue{.type = PrefType::Int, .i = value, .f = 0, .s = {}});
}

void PrefsStore::setFloat(std::string_view key, float value) {
  write(key, PrefValue{.type = PrefType::Float, .i = 0, .f = value, .s = {}});
}

void PrefsStore::setString(std::string_view key, std::string_view value) {
  if (value.size() > kMaxStringBytes) {
    log("prefs: refused a string of " + std::to_string(value.size()) + " bytes for \"" +
        std::string(key.substr(0, 32)) + "\" (limit " + std::to_string(kMaxStringBytes) + ")");
    return;
  }
  write(key, PrefValue{.type = PrefType::String, .i = 0, .f = 0, .s = std::string(value)});
}

void PrefsStore::deleteKey(std::string_view key) {
  if (auto it = known_.find(key); it != known_.end()) known_.erase(it);
  bindText(statements_[Delete], 1, key);
  run(Delete, "delete", key);
}

void PrefsStore::deleteAll() {
  known_.clear();
  run(DeleteAll, "delete every key");
}

void PrefsStore::beginBatch() {
  // If the write lock cannot be had, the batch's writes still go ahead one by one.
  if (batchDepth_++ == 0) {
    run(Begin, "begin a batch");
    checkOthers();
  }
}

void PrefsStore::commitBatch() {
  if (batchDepth_ == 0) {
    log("prefs: commitBatch() without beginBatch(); ignored");
    return;
  }
  // No transaction is open when BEGIN failed or SQLite rolled it back after an error.
  if (--batchDepth_ > 0 || sqlite3_get_autocommit(db_)) return;
  // A failed commit leaves the transaction open; closing it keeps later writes out of a batch
  // that can never commit.
  if (!run(Commit, "commit a batch, its writes are lost") && !sqlite3_get_autocommit(db_))
    run(Rollback, "roll back a batch");
}

PrefsStore::Batch::Batch(PrefsStore& store) : store_(store) { store_.beginBatch(); }

PrefsStore::Batch::~Batch() { store_.commitBatch(); }

std::vector<std::pair<std::string, PrefValue>> PrefsStore::all() const {
  std::vector<std::pair<std::string, PrefValue>> rows;
  sqlite3_stmt* s = statements_[All];
  ResetOnExit reset{s};
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (auto value = rowValue(s, 1)) rows.emplace_back(columnString(s, 0), std::move(*value));
  }
  if (rc != SQLITE_DONE) log(std::string("prefs: could not list the keys: ") + sqlite3_errmsg(db_));
  return rows;
}

bool PrefsStore::replaceAll(const std::vector<std::pair<std::string, PrefValue>>& rows) {
  if (batchDepth_ > 0) {
    log("prefs: replaceAll() inside a batch; refused");
    return false;
  }
  for (const auto& [key, value] : rows) {
    if (!keyFits(key)) return false;
    if (value.type == PrefType::String && value.s.size() > kMaxStringBytes) {
      log("prefs: refused a string of " + std::to_string(value.s.size()) + " bytes for \"" +
          key.substr(0, 32) + "\" (limit " + std::to_string(kMaxStringBytes) + ")");
      return false;
    }
  }
  known_.clear();
  if (!run(Begin, "begin replacing every key")) return false;
  bool ok = run(DeleteAll, "delete every key");
  for (auto row = rows.begin(); ok && row != rows.end(); ++row) {
    const auto& [key, value] = *row;
    sqlite3_stmt* s = bindSet(key, value.type);
    if (value.type == PrefType::Int) sqlite3_bind_int(s, 3, value.i);
    if (value.type == PrefType::Float) sqlite3_bind_double(s, 3, static_cast<double>(value.f));
    if (value.type == PrefType::String) bindText(s, 3, value.s);
    ok = run(Set, "write", key);
  }
  if (ok) ok = run(Commit, "commit the replaced keys");
  // SQLite may already have rolled back on its own after a failed write.
  if (!ok && !sqlite3_get_autocommit(db_)) run(Rollback, "roll back replacing every key");
  return ok;
}

std::string PrefsStore::synchronousMode() const {
  static const char* const kLevels[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  sqlite3_stmt* s = statements_[Sync];
  ResetOnExit reset{s};
  int level = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  return level >= 0 && level < 4 ? kLevels[level] : "unknown";
}

}  // namespace cc
