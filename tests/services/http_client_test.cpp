// The HTTP client against real local servers: safe transfers (schemes, redirects, caps,
// certificates, time-outs), the request headers of a ping, and icons decoded into textures.

#include <gtest/gtest.h>

#include <fstream>

#include <turbojpeg.h>

#include "../online/local_servers.h"  // the local servers live with the online scenarios
#include "services/http_client.h"

namespace cc {
namespace {

// The time-outs are short so that the slow server case ends quickly. The online flag is captured
// by value, because the client calls the function long after this one has returned.
HttpClientOptions options(const test::LocalServers& s, bool online = true) {
  return HttpClientOptions{.caFile = s.caFile(),
                           .connectTimeout = 2,
                           .timeout = 1,
                           .waitForTransfers = true,
                           .online = [online] { return online; }};
}

// Sends the request and pumps at most three times. The loop has no sleep of its own, so any
// waiting happens inside pump() under waitForTransfers. A request still unfinished after that is
// returned as it is, which is why callers check isDone() or the result. The request is not told
// which client to use, so the client must exist before the call.
std::shared_ptr<WebRequest> fetch(HttpClient& client, std::shared_ptr<WebRequest> request) {
  request->SendWebRequest();
  for (int i = 0; i < 3 && !request->isDone(); ++i) client.pump();
  return request;
}

// One address with the outcome expected. A refused address or a broken transfer is a network error
// with status 0; a 404 is a completed transfer, so there networkError is false and the status is
// kept.
struct Case {
  const char* what;
  std::string url;
  bool allowHttp;
  size_t cap;
  bool networkError;
  long status;
  std::string text;   // the body expected, when not empty
  std::string error;  // a piece of the error text, when not empty
};

TEST(HttpClient, FetchesOnlyWhatIsSafeAndReportsEveryFailure) {
  CC_NEED_SERVERS(s);
  HttpClient client(options(*s));
  const std::string https = s->https(), http = s->http();
  // The second "over its cap" case announces no length, so the cap has to be applied to bytes as
  // they arrive and not just to a header. Three redirects are followed and a fourth is an error.
  // The flag allowHttp admits plain http only: a file address and one with a line break are
  // refused even when it is set.
  const Case cases[] = {
      {"a feed", https + "/crosspromo/com.catcrew.one.json", false, WebRequest::kFeedBytes, false, 200, "{\"Items\"", ""},
      {"404", https + "/status/404", false, WebRequest::kFeedBytes, false, 404, "", "404"},
      {"dropped connection", https + "/drop", false, WebRequest::kFeedBytes, true, 0, "", ""},
      {"a server slower than the time-out", https + "/slow", false, WebRequest::kFeedBytes, true, 0, "", ""},
      {"a body over its cap", https + "/big/1100000", false, WebRequest::kFeedBytes, true, 0, "", "cap"},
      {"a body over its cap, length unannounced", https + "/big/5000/nolength", false, WebRequest::kTimeBytes, true, 0,
       "", "cap"},
      {"three redirects", https + "/redirect/3", false, WebRequest::kFeedBytes, false, 200, "arrived", ""},
      {"four redirects", https + "/redirect/4", false, WebRequest::kFeedBytes, true, 0, "", ""},
      {"a redirect down to http", https + "/downgrade", false, WebRequest::kFeedBytes, true, 0, "", ""},
      {"a downloaded http address", http + "/counter/hit", false, WebRequest::kFeedBytes, true, 0, "", "Refused"},
      {"an http address from a setting", http + "/counter/hit", true, WebRequest::kFeedBytes, false, 200, "<html>", ""},
      {"a file address", "file:///etc/passwd", true, WebRequest::kFeedBytes, true, 0, "", "Refused"},
      {"an address with a line break", https + "/x\r\nHost: evil", true, WebRequest::kFeedBytes, true, 0, "", "Refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = WebRequest::Get(c.url, c.cap);
    // Set before sending, since the address is judged once the request is sent.
    request->allowHttp = c.allowHttp;
    fetch(client, request);
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->isNetworkError(), c.networkError) << request->error();
    EXPECT_EQ(request->responseCode(), c.status);
    // For a network error the status is 0, so the two kinds of error never appear together.
    EXPECT_EQ(request->isHttpError(), c.status >= 400);
    if (!c.text.empty()) {
      // rfind with position 0 can only match at the start, so this checks for a prefix without
      // searching the whole body.
      EXPECT_EQ(request->text().rfind(c.text, 0), 0u) << request->text();
    }
    if (!c.error.empty()) {
      EXPECT_NE(request->error().find(c.error), std::string::npos) << request->error();
    }
    if (c.networkError || c.status >= 400) {
      EXPECT_FALSE(request->error().empty());
    }
    // Failed and refused requests must leave the client as well, or they would pile up over the
    // loop.
    EXPECT_EQ(client.inFlight(), 0u);
  }
}

TEST(HttpClient, TrustsOnlyItsCertificateAuthorityAndFailsOffline) {
  CC_NEED_SERVERS(s);
  {
    HttpClientOptions o = options(*s);
    // This authority did not sign the server's certificate, so the transfer fails before any
    // response and the status stays 0.
    o.caFile = s->otherCaFile();
    HttpClient client(o);
    auto request = fetch(client, WebRequest::Get(s->https() + "/counter/x", WebRequest::kPingBytes));
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->responseCode(), 0);
  }
  {
    // The first client has gone out of scope by now, so the two never exist together.
    HttpClient client(options(*s, /*online=*/false));
    auto request = WebRequest::Get(s->https() + "/counter/offline", WebRequest::kPingBytes);
    request->SendWebRequest();
    EXPECT_FALSE(request->isDone()) << "an answer arrives at the next frame, never inside the call";
    client.pump();
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), HttpClient::kOfflineError);
  }
  // The server's own record shows that an offline request is never sent, not merely reported as
  // failed.
  for (const nlohmann::json& r : s->requests()) EXPECT_NE(r["path"], "/counter/offline");
}

TEST(HttpClient, SendsHeadersAsWrittenAndReadsADiscardedBodyUpToItsCap) {
  CC_NEED_SERVERS(s);
  HttpClient client(options(*s));
  // The body is larger than the ping cap. With Body::Discard that is no error: reading stops at
  // the cap, the status stays 200 and no text is kept, whereas an ordinary request over its cap
  // fails.
  auto ping = WebRequest::Get(s->https() + "/big/300000?ping", WebRequest::kPingBytes);
  ping->body = WebRequest::Body::Discard;
  ping->SetRequestHeader("referer", "Cat Crew Android");
  ping->SetRequestHeader("User-Agent", "Mozilla/5.0 test");
  // If sent as written, the line break would end this header and start a second one called
  // "Injected".
  ping->SetRequestHeader("X-Evil", "a\r\nInjected: yes");
  fetch(client, ping);
  EXPECT_FALSE(ping->isNetworkError()) << ping->error();
  EXPECT_EQ(ping->responseCode(), 200);
  EXPECT_EQ(ping->bytesReceived(), WebRequest::kPingBytes);
  EXPECT_TRUE(ping->text().empty());
  ASSERT_EQ(ping->headers().size(), 2u) << "the header holding a line break is refused";

  // Without this flag the test would also pass if the server had recorded no such request, because
  // the loop would check nothing.
  bool seen = false;
  for (const nlohmann::json& r : s->requests()) {
    if (r["path"] != "/big/300000?ping") continue;
    seen = true;
    EXPECT_EQ(r["headers"].value("referer", ""), "Cat Crew Android");
    EXPECT_EQ(r["headers"].value("User-Agent", ""), "Mozilla/5.0 test");
    EXPECT_FALSE(r["headers"].contains("Injected"));
  }
  EXPECT_TRUE(seen);
}

// Makes a plain grey JPEG to serve. The row length is w * 3 because each pixel is three bytes
// without padding.
std::vector<uint8_t> jpeg(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 128);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null, TurboJPEG allocates the buffer itself. It must be released with tjFree, and
  // only after the bytes have been copied into the vector.
  tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

TEST(HttpClient, DecodesPngAndJpegIconsWithinTheCapsAndNothingElse) {
  CC_NEED_SERVERS(s);
  std::vector<uint8_t> photo = jpeg(20, 10);
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is requested.
  std::ofstream(s->www() / "icons" / "photo.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
  // Half the file still begins like a proper JPEG, so it is recognised as one and must be turned
  // down for its missing end.
  std::vector<uint8_t> cut(photo.begin(), photo.begin() + static_cast<long>(photo.size() / 2));
  std::ofstream(s->www() / "icons" / "cut.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));

  HttpClient client(options(*s));
  struct Icon {
    const char* file;
    int width, height;  // 0: no texture
  };
  for (Icon icon : {Icon{"a.png", 64, 48}, Icon{"photo.jpg", 20, 10}, Icon{"huge_claim.png", 0, 0},
                    Icon{"over_cap.png", 0, 0}, Icon{"truncated.png", 0, 0}, Icon{"not_a_picture.png", 0, 0},
                    Icon{"cut.jpg", 0, 0}}) {
    SCOPED_TRACE(icon.file);
    auto request = fetch(client, WebRequest::GetTexture(s->https() + "/icons/" + icon.file));
    // A picture that cannot be decoded is not a network error: the transfer succeeds and only the
    // texture is null.
    ASSERT_FALSE(request->isNetworkError()) << request->error();
    TextureHandle t = request->texture();
    if (icon.width == 0) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, icon.width);
    EXPECT_EQ(t->height, icon.height);
    // Four bytes per pixel whatever the source format; for a.png that is 64 * 48 * 4 = 12288.
    ASSERT_EQ(t->rgba.size(), static_cast<size_t>(icon.width) * icon.height * 4);
    // Only the PNG is checked for exact colour, since JPEG compression may shift it. Making one
    // side a std::string compares the text and not the pointers.
    if (icon.file == std::string("a.png")) {
      EXPECT_EQ((std::vector<int>{t->rgba[0], t->rgba[1], t->rgba[2], t->rgba[3]}), (std::vector<int>{200, 80, 40, 255}));
    }
  }
}

}  // namespace
}  // namespace cc
