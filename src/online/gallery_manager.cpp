/*
 * Opens the maker's social pages from addresses kept in the app settings, each handler passing its
 * own key to one shared helper.
 */
#include "online/gallery_manager.h"

#include "platform/application.h"

namespace cc {

Ref<GalleryManager> GalleryManager::Instance;

namespace {

void openSetting(const char* key) {
  std::string url = AppSettings::GetString(key);
  if (!url.empty()) AppInfo::OpenURL(url);
}

}  // namespace

void GalleryManager::Awake() { ClaimInstance(Instance); }

void GalleryManager::InstaLike() { openSetting("online.instagram_url"); }

void GalleryManager::FBLike() { openSetting("online.facebook_url"); }

}  // namespace cc
