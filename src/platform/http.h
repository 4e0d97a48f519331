#pragma once
// Web requests: a GET of a text, of a raw body or of an image decoded into a texture, with request
// headers, the network-error and HTTP-error flags, the status and an error text.
//
//   std::shared_ptr<WebRequest> www = WebRequest::Get(url, WebRequest::kFeedBytes);
//   www->SendWebRequest();
//   while (!www->isDone()) co_await WaitFrame{};
//   if (www->isNetworkError() || www->isHttpError()) Debug::Log(www->error());
//
// Requests are made, sent and read on the main thread. The transfer runs in the background and
// completes at the input step of a later frame; headless runs and scenarios wait for it there, so
// its answer arrives on the frame after the request whatever the machine's speed. Only https
// addresses are fetched, and http only where `allowHttp` says the address is one the app's own
// settings give; at most 3 redirects, within those schemes; certificates are always verified. A
// request nobody holds any more still completes and is then dropped.
//
// Trace records: `http` {method, url, headers} when sent, `http_done` {url, status, bytes, error}
// when complete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets.h"

namespace cc {

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  /// Body caps per use, in bytes. A larger answer fails the request with a network error, except a
  /// discarded body, which is read up to its cap and then closed as complete.
  static constexpr size_t kFeedBytes = 1024 * 1024;       ///< the cross-promotion feed [Limit: 1 MiB]
  static constexpr size_t kIconBytes = 4 * 1024 * 1024;   ///< one icon picture [Limit: 4 MiB]
  static constexpr size_t kTimeBytes = 4 * 1024;          ///< the time endpoint's answer [Limit: 4 KiB]
  static constexpr size_t kPingBytes = 64 * 1024;         ///< a ping's answer, read and dropped [Limit: 64 KiB]

  /// What becomes of the response body.
  enum class Body {
    Keep,     ///< kept as `text()` / `data()`
    Texture,  ///< decoded (PNG or JPEG, at most 4096 × 4096) into `texture()`
    Discard,  ///< read and dropped
  };

  /// A GET that keeps its body, at most `maxBytes` of it. [Limit: maxBytes > 0]
  static std::shared_ptr<WebRequest> Get(std::string url, size_t maxBytes);
  /// A GET whose body is an image, at most kIconBytes, decoded into a texture.
  static std::shared_ptr<WebRequest> GetTexture(std::string url);

  /// The address is one of the app's settings, so a plain http address is the maker's choice and
  /// is fetched; otherwise (a downloaded address) only https is. Set before sending.
  bool allowHttp = false;
  /// What becomes of the body; set before sending.
  Body body = Body::Keep;

  /// Adds a request header, sent as written (case kept). A name or value holding CR, LF or NUL,
  /// or an empty or ':'-holding name, is refused with a warning. Before sending only.
  void SetRequestHeader(std::string name, std::string value);
  /// Starts the transfer. Once only; a second call is a warning and does nothing.
  void SendWebRequest();
  /// Stops a transfer still in flight; it completes with the error "Request aborted".
  void Abort();
  /// Releases the request's buffers. The request reads as done with empty results afterwards.
  void Dispose();

  const std::string& url() const { return url_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  size_t maxBytes() const { return maxBytes_; }
  bool sent() const { return sent_; }
  /// The transfer has completed (successfully or not).
  bool isDone() const { return done_; }
  /// No answer: no connection, name not resolved, time-out, refused address, body over its cap.
  bool isNetworkError() const { return networkError_; }
  /// An answer with status 400 or above.
  bool isHttpError() const { return responseCode_ >= 400; }
  /// The HTTP status; 0 without an answer.
  long responseCode() const { return responseCode_; }
  /// Why the request failed; empty on success.
  const std::string& error() const { return error_; }
  /// The body as text (Body::Keep).
  const std::string& text() const { return bodyText_; }
  /// Bytes of body received (also for a discarded or decoded body).
  size_t bytesReceived() const { return bytes_; }
  /// The decoded picture (Body::Texture); null when the body was not a PNG or JPEG within the caps.
  TextureHandle texture() const { return texture_; }

  // --- For the HTTP client (services/http_client.h) that carries the transfer.
  struct Result {
    bool networkError = false;
    long status = 0;
    std::string error;
    std::string bodyText;
    size_t bytes = 0;
    TextureHandle texture;
    /// A request that got no answer.
    static Result failure(std::string error) {
      Result r;
      r.networkError = true;
      r.error = std::move(error);
      return r;
    }
  };
  void complete(Result result);

  WebRequest(std::string url, size_t maxBytes) : url_(std::move(url)), maxBytes_(maxBytes) {}

 private:
  std::string url_;
  size_t maxBytes_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool sent_ = false, done_ = false, networkError_ = false;
  long responseCode_ = 0;
  std::string error_, bodyText_;
  size_t bytes_ = 0;
  TextureHandle texture_;
};

}  // namespace cc
