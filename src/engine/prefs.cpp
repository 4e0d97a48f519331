/*
 * Forwards the static preference calls to the backend held by the current runtime, adding no
 * caching, conversion or checks of its own. Keys, defaults and type mismatches are therefore
 * settled entirely in the backend.
 */
#include "engine/prefs.h"

#include "engine/runtime.h"
#include "platform/prefs_backend.h"

namespace cc {

static PrefsBackend& store() { return *Runtime::current().prefs(); }

int PlayerPrefs::GetInt(std::string_view key, int def) { return store().getInt(key, def); }
float PlayerPrefs::GetFloat(std::string_view key, float def) { return store().getFloat(key, def); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view def) { return store().getString(key, def); }
void PlayerPrefs::SetInt(std::string_view key, int value) { store().setInt(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { store().setFloat(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { store().setString(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return store().hasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { store().deleteKey(key); }
void PlayerPrefs::DeleteAll() { store().deleteAll(); }

PlayerPrefs::Batch::Batch() { store().beginBatch(); }
// Commits also when the scope is left by an early return or an exception, so writes made before
// that point are kept.
PlayerPrefs::Batch::~Batch() { store().commitBatch(); }

}  // namespace cc
