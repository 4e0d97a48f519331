#pragma once
// The game's persistent key/value store: money, levels, upgrades and settings survive a restart
// and a killed process. Backed by one SQLite file in WAL mode; SQLite stays out of this header so
// callers never see it.
//
// Durability: a write outside a batch is its own transaction and a batch (the 17 keys of a save)
// is one; either is committed at sync level NORMAL in WAL mode when the call returns: the commit is
// in the operating system's hands, so a killed process loses nothing, while a power cut may lose
// the last moments and never corrupts the file (the WAL is synced at each checkpoint). FULL adds an
// fsync per commit and stays an option. Measured by bench/prefs_bench.cpp
// (`catcrew_bench --benchmark_filter=PrefsSave17`, Release, ext4 on a virtual disk), a 17-key save:
//   FULL    one batch  p50 151-171 us  p99 285-311 us   17 commits  p50 2.2-2.6 ms  p99 4.0-5.1 ms
//   NORMAL  one batch  p50  27-30 us   p99  51-82 us    17 commits  p50 237-256 us  p99 7.9-10.4 ms
// A save still goes in one batch: 17 commits cost about 9x as much and their tail hitches a frame.
// Folding the WAL back into the file (a checkpoint, due every 1,000 pages of WAL: about 500
// deliveries) syncs the disk twice, 1 to 12 ms each; SQLite would do it inside the commit that
// filled the WAL, a hitch of a frame or more. A thread with its own connection does it instead,
// without holding up the game's writes (a passive checkpoint), and the game's connection does it
// itself only should the WAL reach kBackstopPages: a whole game's 20 syncs, about 50 ms, leave the
// main thread.
// A write of the value a key already holds (most keys of a save) is skipped, and a read of a key
// it knows is answered without a query: the store knows what it last wrote or read for each key,
// and forgets it all when another connection commits (SQLite's data version moves, looked at
// before each read and save) or a statement fails. A read then costs that look alone instead of
// the look and a query: the level's labels read the stored count of cats at every delivery and
// every double-profit coin, about 4,600 of a whole game's 6,000 reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/prefs_backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cc {

/// The type a value was stored with; a read with another type gives the caller's default.
enum class PrefType { Int, Float, String };

/// One stored value: only the member named by `type` is meaningful.
struct PrefValue {
  PrefType type = PrefType::Int;
  int32_t i = 0;
  float f = 0;
  std::string s;
};

/// How hard a commit waits for the disk.
enum class PrefsSync {
  Normal,  ///< survives a killed process; a power cut may lose the last commits
  Full,    ///< also survives a power cut; one fsync per commit
};

/// How to open a store file.
struct PrefsOptions {
  PrefsSync sync = PrefsSync::Normal;
  /// How long a write waits for another process holding the file's write lock, in milliseconds,
  /// before it fails with a logged error. [Limit: >= 0]
  int busyTimeoutMs = 1000;
  /// Receives the warnings: a store opened without saving, writes the disk refuses. Empty: they
  /// go to the error log.
  std::function<void(const std::string&)> logWarning = {};
  /// Seconds on a steady clock, for spacing the disk warnings; empty: the system's steady clock.
  std::function<double()> clock = {};
  /// SQLite VFS to open the file with; empty: the default. Tests use a VFS that fails on purpose.
  std::string vfs = {};
};

/// A typed preferences store. Main thread only; never throws. Errors (a refused value, a locked
/// file) are one line to the error log and leave the store usable. A write the disk refuses (full,
/// failing) is a warning, at most one a minute (kDiskWarningSeconds) with the count of the writes
/// lost since the last one: the game plays on and the player is told, without a line per save.
class PrefsStore final : public PrefsBackend {
 public:
  /// Receives one human-readable line per error. May be empty.
  using ErrorLog = std::function<void(const std::string&)>;

  /// Longest key, in bytes; a write with a longer key is refused. [Limit: 1 KiB]
  static constexpr std::size_t kMaxKeyBytes = 1024;
  /// Longest string value, in bytes; a longer one is refused. [Limit: 1 MiB]
  static constexpr std::size_t kMaxStringBytes = 1024 * 1024;

  /// Shortest time between two warnings about writes the disk refused. [Limit: 60 s]
  static constexpr double kDiskWarningSeconds = 60;
  /// WAL pages after a commit that ask the checkpoint thread to fold them into the file.
  static constexpr int kCheckpointPages = 1000;
  /// WAL pages after a commit at which the game's connection folds them itself (the thread has
  /// fallen behind, or its checkpoints fail). [Limit: 10,000 pages, about 40 MB]
  static constexpr int kBackstopPages = 10000;

  /// Opens the store file, creating it and its directories if needed (an empty file is a new
  /// store). A file that is not a database, fails SQLite's quick check or holds a table of the
  /// wrong shape is renamed to "<file>.damaged-<YYYYmmdd-HHMMSS>[-N]", with its "-wal" and "-shm"
  /// companions beside it under the same new name, all exactly as found (kept, never deleted);
  /// one line naming both paths goes to the log, and a fresh empty store takes its place.
  /// A store that cannot be written (a read-only file or folder, a full disk) is read as it is
  /// into memory, with one warning that progress will not be saved: the player sees the saved
  /// game and plays on, and nothing reaches the file. Returns nullptr, with the reason logged,
  /// only when neither a store nor a fresh in-memory one can be made.
  static std::unique_ptr<PrefsStore> open(const std::filesystem::path& file, ErrorLog logError,
                                          PrefsOptions options = {});
  /// A store that lives in memory only, for tests and throwaway runs.
  static std::unique_ptr<PrefsStore> openInMemory(ErrorLog logError = {});

  /// Closes the file. A batch still open is committed, and the misuse logged.
  ~PrefsStore() override;
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  /// The value stored under key, or def when it is missing or was stored with another type.
  int32_t getInt(std::string_view key, int32_t def) const override;
  /// As getInt(); the float read back is bit for bit the one stored.
  float getFloat(std::string_view key, float def) const override;
  /// As getInt(); the string may be up to kMaxStringBytes long.
  std::string getString(std::string_view key, std::string_view def) const override;

  /// Stores a value under key, replacing a value of any type.
  void setInt(std::string_view key, int32_t value) override;
  void setFloat(std::string_view key, float value) override;
  /// Refused (logged, store unchanged) when longer than kMaxStringBytes.
  void setString(std::string_view key, std::string_view value) override;

  /// Whether key holds a value of any type.
  bool hasKey(std::string_view key) const override;
  /// Removes key; a missing key is no error.
  void deleteKey(std::string_view key) override;
  /// Removes every key.
  void deleteAll() override;

  /// Starts a batch: the writes up to the matching commitBatch() are one transaction, seen by
  /// other connections and kept on disk only when the outermost batch commits. Batches nest.
  void beginBatch() override;
  /// Ends a batch; the outermost one commits. A commit without a begin is logged and ignored.
  void commitBatch() override;

  /// A batch for the length of a scope: begins when made, commits when destroyed.
  class Batch {
   public:
    explicit Batch(PrefsStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    PrefsStore& store_;
  };

  /// Every key with its value, sorted by key (byte order).
  std::vector<std::pair<std::string, PrefValue>> all() const;

  /// Replaces every key with rows (a restored save) in one transaction: on any failure (a key or
  /// string over its limit, a locked or full disk) nothing is changed and the reason is logged.
  /// Refused inside a batch, whose commit it would otherwise split. True when committed.
  bool replaceAll(const std::vector<std::pair<std::string, PrefValue>>& rows);

  /// SQLite's sync level as the connection reports it: "OFF", "NORMAL", "FULL" or "EXTRA".
  std::string synchronousMode() const;
  /// False when the store lives in memory only: opened in memory, or a file that could not be
  /// written was read into memory.
  bool savesToDisk() const { return savesToDisk_; }

 private:
  enum Statement { Get, Set, Delete, DeleteAll, All, Begin, Commit, Rollback, Sync, DataVersion, StatementCount };
  enum class Verdict { Ok, Damaged, Failed };
  /// ReadOnlyUri: `name` is an SQLite URI ("file:...?immutable=1").
  enum class Access { ReadWrite, ReadOnly, ReadOnlyUri };

  PrefsStore(sqlite3* db, ErrorLog logError, const PrefsOptions& options);
  static std::unique_ptr<PrefsStore> connect(const std::string& name, ErrorLog logError,
                                             const PrefsOptions& options, Access access,
                                             Verdict& verdict, std::string& why);
  static std::unique_ptr<PrefsStore> readIntoMemory(const std::filesystem::path& file,
                                                    const ErrorLog& logError,
                                                    const PrefsOptions& options, std::string& why);
  Verdict setUp(const PrefsOptions& options, bool readOnly, std::string& why);
  bool canWrite(std::string& why);
  void warn(const std::string& line) const;
  void diskRefused(const std::string& line);
  std::optional<PrefValue> read(std::string_view key) const;
  bool keyFits(std::string_view key) const;
  sqlite3_stmt* bindSet(std::string_view key, PrefType type);
  bool run(Statement statement, std::string_view what, std::string_view key = {});
  /// Whether key is known to hold exactly `value` (same type, same bits).
  bool holds(std::string_view key, const PrefValue& value);
  /// Forgets what it knew when another connection has committed since the last look.
  void checkOthers() const;
  /// Writes value under key unless it is there already; remembers it once written.
  void write(std::string_view key, PrefValue value);
  void log(const std::string& line) const;

  /// After each commit to the WAL: asks for a checkpoint when it is due.
  static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

  /// The thread that folds the WAL into the file, with its own connection, opened at its first
  /// checkpoint. Started for a store file in WAL mode opened for writing; stopped before db_ closes,
  /// so that db_ is the last connection, whose close folds what is left and deletes the WAL.
  class Checkpointer;
  std::unique_ptr<Checkpointer> checkpointer_;
  int askedAt_ = 0;  ///< WAL pages when the thread was last asked
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[StatementCount] = {};
  ErrorLog logError_;
  ErrorLog logWarning_;
  std::function<double()> clock_;
  int batchDepth_ = 0;
  bool savesToDisk_ = true;
  bool wal_ = false;  ///< the file is in WAL mode
  bool warnedDisk_ = false;
  double lastDiskWarning_ = 0;  ///< clock seconds of the last disk warning
  int diskFailuresUnreported_ = 0;
  /// What the file holds for the keys this connection wrote or read last (a missing key is not
  /// kept); emptied by a failed statement and by another connection's commit.
  mutable std::map<std::string, PrefValue, std::less<>> known_;
  mutable int64_t dataVersion_ = -1;  ///< PRAGMA data_version when known_ was last checked
};

}  // namespace cc
