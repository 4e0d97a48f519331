/*
 * Downloads the app list, parses it with JsonHelper and keeps entries, links, names and icons in
 * lists that share the feed index. A failed or unreadable download waits, then starts a fresh run
 * of the same coroutine and ends; a good one ends the retries and starts one icon coroutine per
 * entry. Other components reach the result through the static instance claimed in Awake.
 */
#include "online/crosspromotion.h"

#include "online/json_helper.h"
#include "platform/application.h"

namespace cc {

Ref<Crosspromotion> Crosspromotion::instance;

void Crosspromotion::Awake() { ClaimInstance(instance); }

void Crosspromotion::Start() { StartCoroutine(GetFile()); }

Routine Crosspromotion::GetFile() {
  std::string base = AppSettings::GetString("online.feed_base_url");
  // Without the maker's folder there is nothing to fetch, now or later.
  if (base.empty()) co_return;
  // The parts are joined as they stand, so the setting must bring its own trailing slash.
  www = WebRequest::Get(base + AppInfo::identifier() + ".json", WebRequest::kFeedBytes);
  www->allowHttp = true;  // the folder is the app's own setting
  www->SendWebRequest();
  while (!www->isDone()) co_await WaitFrame{};

  if (www->isNetworkError() || www->isHttpError()) {
    Debug::Log(www->error());
    Debug::LogWarning("JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
    co_await WaitRealSeconds{10};
    StartCoroutine(GetFile());
    co_return;
  }
  json = www->text();
  // Parsed into a local first, so `data` stays unset through every failed try and code polling it
  // keeps waiting.
  std::optional<std::vector<AppData>> feed;
  if (!json.empty()) feed = JsonHelper::FromJson<AppData>(json);
  // A text that is not a feed is as good as no text: the folder may be mid-update.
  if (!feed) {
    if (!json.empty()) Debug::LogWarning("Cross-promotion feed is not a JSON object with an \"Items\" array");
    Debug::LogWarning("JSON IS NULL, TRYING AGAIN in 10s...");
    co_await WaitRealSeconds{10};
    StartCoroutine(GetFile());
    co_return;
  }
  data = std::move(feed);
  for (size_t i = 0; i < data->size(); ++i) {
    links.push_back((*data)[i].link);
    names.push_back((*data)[i].name);
    // The empty slot must exist before the icon's coroutine starts, since that writes to
    // `sprites[index]` without growing the list.
    sprites.emplace_back();
    StartCoroutine(GetTexture(static_cast<int>(i), (*data)[i].icon));
  }
}

// Takes the address by value because it is used only after the wait. A failed icon is not retried,
// unlike the feed: its slot just stays unset.
Routine Crosspromotion::GetTexture(int index, std::string url) {
  co_await WaitRealSeconds{1};
  std::shared_ptr<WebRequest> request = WebRequest::GetTexture(std::move(url));
  request->SendWebRequest();
  while (!request->isDone()) co_await WaitFrame{};
  if (request->isNetworkError() || request->isHttpError()) {
    Debug::Log(request->error());
    co_return;
  }
  if (!request->texture()) {
    Debug::LogWarning("TEXTURE IS NULL");
    co_return;
  }
  sprites[static_cast<size_t>(index)] = SpriteFromTexture2D(request->texture());
}

SpriteHandle Crosspromotion::SpriteFromTexture2D(const TextureHandle& texture) {
  auto sprite = std::make_shared<Sprite>();
  sprite->name = texture->name;
  sprite->texture = texture;
  sprite->uvRect = {0.0f, 0.0f, 1.0f, 1.0f};  // the whole texture, 0,0 to its width and height
  sprite->pivot = {0.5f, 0.5f};
  sprite->pixelsPerUnit = 100.0f;
  return sprite;
}

void Crosspromotion::OpenURL(int index) {
  // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
  if (!data || index < 0 || static_cast<size_t>(index) >= data->size()) {
    Debug::LogWarning("Crosspromotion.OpenURL: no entry " + std::to_string(index));
    return;
  }
  AppInfo::OpenURL((*data)[static_cast<size_t>(index)].link);
}

void Crosspromotion::Fields(FieldVisitor& f) {
  f("json", json);
  std::vector<FieldVisitor::TextRecord> records;
  if (data)
    for (const AppData& e : *data) records.push_back({{"icon", e.icon}, {"link", e.link}, {"name", e.name}});
  // An unset list goes out as null and an empty one as an empty list, keeping the two apart.
  f.recordList("data", data ? &records : nullptr);
  f("sprites", sprites);
  f("links", links);
  f("names", names);
}

}  // namespace cc
