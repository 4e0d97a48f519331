#include "online/track.h"

#include "platform/application.h"
#include "platform/http.h"
#include "shell/velmora_manager.h"

namespace cc {

void Track::Start() {
  if (VelmoraManager* shell = VelmoraManager::Instance.get()) {
    URL_ANDROID = shell->velmoraConfig.android_stat;
    URL_IOS = shell->velmoraConfig.ios_stat;
  }
  StartCoroutine(SendGet(URL_ANDROID));
  StartCoroutine(SendGet(URL_WIDGET));
  if (URL_ANDROID.empty() || URL_IOS.empty()) Debug::LogWarning("DON'T FORGET TO ADD STATCOUNTER!");
}

Routine Track::SendGet(std::string url) {
  // An address the app was not given is not pinged; the warning above already tells the maker.
  if (url.empty()) co_return;
  std::shared_ptr<WebRequest> request = WebRequest::Get(std::move(url), WebRequest::kPingBytes);
  request->allowHttp = true;  // the counters' addresses are the app's own settings
  request->body = WebRequest::Body::Discard;
  request->SetRequestHeader("referer", AppInfo::productName() + " Android");
  request->SetRequestHeader("User-Agent", kUserAgent);
  request->SendWebRequest();
  while (!request->isDone()) co_await WaitFrame{};
  if (request->isNetworkError()) {
    Debug::Log(request->error());
    co_await WaitFrame{};
  }
  request->Dispose();
}

void Track::Fields(FieldVisitor& f) {
  f("URL_ANDROID", URL_ANDROID);
  f("URL_IOS", URL_IOS);
  f("URL_WIDGET", URL_WIDGET);
}

}  // namespace cc
