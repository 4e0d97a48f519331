#include "online/firebase_manager.h"

#include "platform/analytics.h"

namespace cc {

void FirebaseManager::Start() {
  // The completion runs on the service's thread and touches no scene object: it only reads the
  // status and writes the log.
  Analytics::CheckAndFixDependenciesAsync([](std::string status) {
    if (status != "available") Debug::LogError("Could not resolve all Firebase dependencies: " + status);
  });
}

}  // namespace cc
