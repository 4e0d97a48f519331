// The network's null twins against the real clients: a program without an HTTP client or a mail
// client (a test, a tool) sees a request or a mail fail exactly as the real client fails one it
// cannot deliver — the same flags, the same empty results, an error text, the same trace records —
// so game code written against one behaves the same against the other. One table, run against
// every twin; nothing here needs a server.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/trace.h"
#include "engine/runtime.h"
#include "platform/http.h"
#include "platform/mail.h"
#include "services/http_client.h"
#include "services/mail_client.h"

namespace cc {
namespace {

class NetContract : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.setTrace(&trace);
    trace.setSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  std::vector<nlohmann::json> records(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const std::string& l : lines) {
      nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
      if (j.is_object() && j["kind"] == kind) out.push_back(j);
    }
    return out;
  }
  Runtime rt;
  Trace trace;
  std::vector<std::string> lines;
};

struct HttpTwin {
  const char* what;
  /// The client the request meets, or none for the null twin.
  std::function<std::unique_ptr<HttpClient>()> make;
};

TEST_F(NetContract, ARequestNoClientCanDeliverFailsTheSameWayWithOrWithoutAClient) {
  const HttpTwin twins[] = {
      {"no HTTP client (the null twin)", [] { return std::unique_ptr<HttpClient>(); }},
      {"a real client offline",
       [] {
         HttpClientOptions o;
         o.waitForTransfers = true;
         o.online = [] { return false; };
         return std::make_unique<HttpClient>(o);
       }},
      // Port 1 on loopback: nothing listens there, so the connection is refused at once.
      {"a real client meeting a refused connection",
       [] {
         HttpClientOptions o;
         o.connectTimeout = o.timeout = 2;
         o.waitForTransfers = true;
         return std::make_unique<HttpClient>(o);
       }},
  };
  for (const HttpTwin& twin : twins) {
    for (bool picture : {false, true}) {
      SCOPED_TRACE(std::string(twin.what) + (picture ? ", a picture" : ", a text"));
      lines.clear();
      std::unique_ptr<HttpClient> client = twin.make();
      const std::string url = "https://127.0.0.1:1/crosspromo/com.catcrew.game.json";
      std::shared_ptr<WebRequest> request = picture ? WebRequest::GetTexture(url) : WebRequest::Get(url, WebRequest::kFeedBytes);
      request->SetRequestHeader("referer", "Cat Crew Android");
      request->SendWebRequest();
      for (int i = 0; client && i < 3 && !request->isDone(); ++i) client->pump();

      ASSERT_TRUE(request->isDone());
      EXPECT_TRUE(request->isNetworkError());
      EXPECT_FALSE(request->isHttpError());
      EXPECT_EQ(request->responseCode(), 0);
      EXPECT_FALSE(request->error().empty());
      EXPECT_EQ(request->text(), "");
      EXPECT_EQ(request->bytesReceived(), 0u);
      EXPECT_EQ(request->texture(), nullptr);
      const auto sent = records("http"), done = records("http_done");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]["url"], url);
      EXPECT_EQ(sent[0]["headers"]["referer"], "Cat Crew Android");
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done[0]["status"], 0);
      EXPECT_EQ(done[0]["bytes"], 0);
      EXPECT_EQ(done[0]["error"], request->error());
    }
  }
}

struct MailTwin {
  const char* what;
  std::function<std::unique_ptr<MailClient>()> make;
};

TEST_F(NetContract, AMailNoServerTakesFailsTheSameWayWithOrWithoutAClient) {
  const MailTwin twins[] = {
      {"no mail client (the null twin)", [] { return std::unique_ptr<MailClient>(); }},
      {"a real client with no SMTP server set",
       [] {
         MailClientOptions o;
         o.waitForSends = true;
         return std::make_unique<MailClient>(o);
       }},
      {"a real client meeting a refused connection",
       [] {
         MailClientOptions o;
         o.host = "127.0.0.1";
         o.port = 1;
         o.connectTimeout = o.timeout = 2;
         o.waitForSends = true;
         return std::make_unique<MailClient>(o);
       }},
  };
  const std::string password = "pa55-never-seen";
  for (const MailTwin& twin : twins) {
    SCOPED_TRACE(twin.what);
    lines.clear();
    std::unique_ptr<MailClient> client = twin.make();
    Mail::SendAsync({.from = "feedback@catcrew.test", .to = "maker@catcrew.test", .subject = "Cat Crew user feedback",
                     .body = "Hi\n"},
                    {.user = "feedback@catcrew.test", .password = password});
    if (client) client->pump();

    const auto asked = records("mail"), done = records("mail_done");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["subject"], "Cat Crew user feedback");
    EXPECT_EQ(asked[0]["body"], "Hi\n");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["ok"], false);
    EXPECT_FALSE(done[0]["error"].get<std::string>().empty());
    for (const std::string& l : lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace cc
