#pragma once
// A saved game as a file people can keep, move to another machine and restore: a JSON document of
// every key in the preferences store with its type, the format's name and version, and a checksum
// over the rest, so a file cut short by a full disk or changed by hand is refused rather than
// restored half right.
//
//   {
//     "checksum": "crc32:1c291ca3",
//     "format": "catcrew-save",
//     "format_version": 1,
//     "game_version": "0.1.0",
//     "prefs": {
//       "catSpeed": {"type": "float", "value": 0.2},
//       "money": {"type": "int", "value": 120},
//       "_timer": {"type": "string", "value": "Standby"}
//     }
//   }
//
// The checksum is CRC-32 over the compact form of the document without its "checksum" member, so
// re-indenting the file keeps it valid and changing any value does not. It guards against damage,
// not against a player who recomputes it: the save is the player's own.
//
// Values come back bit for bit: a float is written as the shortest decimal that reads back as the
// same float ("inf" and "-inf" as strings), and a string that is not valid UTF-8, which JSON cannot
// carry, as "bytes_hex" instead of "value".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/prefs_store.h"

namespace cc {

/// Every key of a store with its value, as PrefsStore::all() lists them.
using PrefRows = std::vector<std::pair<std::string, PrefValue>>;

/// The "format" member that marks a file as a Cat Crew save.
inline constexpr std::string_view kSaveFormat = "catcrew-save";
/// The layout this build writes and the only one it reads.
inline constexpr int kSaveFormatVersion = 1;
/// Largest save file read, in bytes: room for every key at its longest string many times over,
/// and a cap on what a foreign file can make the parser hold. [Limit: 16 MiB]
inline constexpr std::size_t kMaxSaveFileBytes = 16 * 1024 * 1024;

/// The save document for rows, indented for people to read, ending in a newline. A key that is
/// not UTF-8 (never one of the game's) cannot be a JSON member name: it is left out and counted
/// in *skipped when given.
std::string writeSave(const PrefRows& rows, std::string_view gameVersion, std::size_t* skipped = nullptr);

/// What reading a save gave: the rows to restore, or why the file is refused.
struct SaveRead {
  PrefRows rows;      ///< sorted by key, as the store lists them
  std::string error;  ///< empty when the file is a sound save; otherwise one sentence
  bool ok() const { return error.empty(); }
};

/// Checks and reads a save document; never throws. A file that is not JSON, not a Cat Crew save,
/// of another format version, whose checksum does not match, or holding a key or value the store
/// would not take (wrong type, an int outside 32 bits, a float outside float range, a key or
/// string over the store's limits) is refused as a whole.
SaveRead readSave(std::string_view text);

/// CRC-32 (the zlib and PNG polynomial) of bytes.
uint32_t crc32(std::string_view bytes);

}  // namespace cc
