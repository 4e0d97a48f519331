/*
 * Fetches web requests through one libcurl multi handle that pump() drives. SendWebRequest passes
 * a request to the current client, where start() either refuses it or adds a transfer. A finished
 * transfer goes through finish() into `finished_`, or first into `decoding_` when it carries a
 * picture, and deliver() then completes the request. Requests, lists and the current client have
 * no lock, so they belong to the main thread; only picture decoding runs elsewhere.
 */
#include "services/http_client.h"

#include <algorithm>
#include <cmath>

#include <curl/curl.h>

#include "core/trace.h"
#include "services/curl_global.h"
#include "services/image_decoder.h"
#include "core/log.h"
#include "version.h"  // Required for: CATCREW_VERSION, in the default User-Agent

namespace cc {

namespace {

HttpClient* currentClient = nullptr;

// The explicit length 3 keeps the NUL in the set; a plain literal would end before it. A NUL
// matters because libcurl receives these texts as C strings and would see them cut short.
bool hasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

/// "https" or "http" for an address of those schemes (any case), else empty.
std::string schemeOf(std::string_view url) {
  size_t colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https" || scheme == "http" ? scheme : std::string();
}

std::string headersJson(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "{";
  for (auto& [name, value] : headers) {
    if (out.size() > 1) out += ",";
    out += TraceRecord::quote(name) + ":" + TraceRecord::quote(value);
  }
  return out + "}";
}

// Never returns 0, which libcurl reads as "use the default" or "no limit": 0.0004 s becomes 1 ms
// and 10 s becomes 10000 ms.
long millis(double seconds) { return std::max(1L, std::lround(seconds * 1000.0)); }

}  // namespace

// --- WebRequest, the platform face.

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, size_t maxBytes) {
  return std::make_shared<WebRequest>(std::move(url), maxBytes);
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
  auto request = std::make_shared<WebRequest>(std::move(url), kIconBytes);
  request->body = Body::Texture;
  return request;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (sent_) {
    log::warning("Request header " + name + " set after sending; ignored");
    return;
  }
  // start() joins the two as "name: value", so a colon in the name would move the split and a line
  // break would begin another header. A colon in the value is fine.
  if (name.empty() || name.find(':') != std::string::npos || hasLineBreak(name) || hasLineBreak(value)) {
    log::warning("Request header refused: a name or value holds a line break or a colon");
    return;
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SendWebRequest() {
  if (sent_) {
    log::warning("Web request sent twice; the second send is ignored");
    return;
  }
  // Set before the client is asked, so a second send is ignored and later headers are refused even
  // if this one fails.
  sent_ = true;
  TraceRecord("http").add("method", "GET").add("url", url_).addRaw("headers", headersJson(headers_)).emit();
  if (HttpClient* client = HttpClient::current()) {
    client->start(shared_from_this());
  } else {
    // Completes within this call, whereas a refusal by the client waits for its next pump.
    complete(Result::failure("No HTTP client"));
  }
}

// Only marks the transfer; the request completes as aborted at the next pump. Before sending or
// after completion there is nothing to stop.
void WebRequest::Abort() {
  if (done_ || !sent_) return;
  if (HttpClient* client = HttpClient::current()) client->abort(*this);
}

void WebRequest::Dispose() {
  Abort();
  bodyText_.clear();
  bodyText_.shrink_to_fit();
  texture_.reset();
}

void WebRequest::complete(Result result) {
  done_ = true;
  networkError_ = result.networkError;
  responseCode_ = result.status;
  bytes_ = result.bytes;
  error_ = std::move(result.error);
  // An HTTP error status is not a network error: a 404 gets the text "HTTP/1.1 404" while
  // `networkError_` stays as the result gave it. An error text already present is kept.
  if (error_.empty() && responseCode_ >= 400) error_ = "HTTP/1.1 " + std::to_string(responseCode_);
  bodyText_ = std::move(result.bodyText);
  texture_ = std::move(result.texture);
  TraceRecord("http_done")
      .add("url", url_)
      .add("status", static_cast<int64_t>(responseCode_))
      .add("bytes", static_cast<int64_t>(bytes_))
      .add("error", error_)
      .emit();
}

// --- The client.

struct HttpClient::Transfer {
  std::shared_ptr<WebRequest> request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  size_t bytes = 0;
  bool overCap = false;     // a kept body grew past its cap
  bool capReached = false;  // a discarded body was read up to its cap
  bool aborted = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The easy handle must have left the multi handle before this runs.
  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  // libcurl's write callback; returning fewer bytes than it was given ends the transfer with
  // CURLE_WRITE_ERROR. With a cap of 100 and 90 bytes read, 10 more are accepted, while 20 more
  // stop the transfer with `bytes` at 100 and that whole chunk dropped.
  static size_t onData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    size_t cap = t->request->maxBytes();
    if (t->bytes + n > cap) {
      if (t->request->body == WebRequest::Body::Discard) t->capReached = true;
      else t->overCap = true;
      t->bytes = std::min(cap, t->bytes + n);
      return 0;  // ends the transfer
    }
    t->bytes += n;
    if (t->request->body != WebRequest::Body::Discard) t->body.append(data, n);
    return n;
  }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  ensureCurlInitialised();
  multi_ = curl_multi_init();
  // Remembered so that the destructor can make the replaced client current again.
  previous_ = currentClient;
  currentClient = this;
}

HttpClient::~HttpClient() {
  for (auto& t : transfers_) {
    // libcurl wants each easy handle out of the multi handle before either is cleaned up.
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    t->request->complete(WebRequest::Result::failure("Request aborted"));
  }
  transfers_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (currentClient == this) currentClient = previous_;
}

HttpClient* HttpClient::current() { return currentClient; }

void HttpClient::configure(std::string caFile, double connectTimeout, double timeout) {
  options_.caFile = std::move(caFile);
  options_.connectTimeout = connectTimeout;
  options_.timeout = timeout;
}

// A request moves from one of these lists to the next until deliver() completes it.
size_t HttpClient::inFlight() const { return transfers_.size() + decoding_.size() + finished_.size(); }

void HttpClient::start(std::shared_ptr<WebRequest> request) {
  // Queues the failure instead of completing the request here, so the sender hears of it from a
  // pump. It uses `request` by reference, so that pointer must hold the request when this is
  // called.
  auto refuse = [&](std::string error) {
    finished_.emplace_back(std::move(request), WebRequest::Result::failure(std::move(error)));
  };
  std::string scheme = schemeOf(request->url());
  if (scheme.empty() || (scheme == "http" && !request->allowHttp))
    return refuse("Refused address: only https" + std::string(request->allowHttp ? " and http" : "") +
                  " addresses are fetched");
  if (request->url().size() > 2048 || hasLineBreak(request->url()) ||
      request->url().find_first_of(" \t") != std::string::npos)
    return refuse("Refused address: too long or holding white space");
  // Comes after the address checks, so a bad address gets its own error even when offline.
  if (options_.online && !options_.online()) return refuse(kOfflineError);

  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->easy = curl_easy_init();
  if (!t->easy) {
    // The request was moved into the transfer; refuse() needs it back.
    request = std::move(t->request);
    return refuse("Out of memory");
  }
  CURL* e = t->easy;
  const char* protocols = t->request->allowHttp ? "http,https" : "https";
  curl_easy_setopt(e, CURLOPT_URL, t->request->url().c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects obey the same list, so an https-only request fails if it is redirected to http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(options_.connectTimeout));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(options_.timeout));
  // A server that trickles a byte now and then is as good as gone.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 16L);
  // The transfer fails after staying below 16 bytes a second for this many seconds: a 30 s
  // time-out gives 15, 5 s gives 5, and 0.3 s rounds to 0 and is raised to 1.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(std::min(options_.timeout, 15.0))));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
  // Keeps libcurl from using signals for its time-outs; signal handlers are shared by the whole
  // process and do not suit a program with threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // An announced length over the cap fails before a byte is read; a discarded body is read up to
  // its cap whatever its length.
  if (t->request->body != WebRequest::Body::Discard)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->request->maxBytes()));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "CatCrew/" CATCREW_VERSION);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  for (auto& [name, value] : t->request->headers())
    t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
  // libcurl does not copy this list, so the transfer owns it until its end.
  if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  // Lets pump() get from a finished easy handle back to its transfer.
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
    request = std::move(t->request);
    return refuse("Could not start the transfer");
  }
  transfers_.push_back(std::move(t));
}

// Sets a flag and leaves the list alone; pump() does the removal. Requests already decoding or
// waiting for delivery are not in this list and keep their results.
void HttpClient::abort(const WebRequest& request) {
  for (auto& t : transfers_)
    if (t->request.get() == &request) t->aborted = true;
}

// Turns the end of a transfer into a result. The order of the cases matters: an abort wins over
// any code, and a discarded body stopped at its cap must be recognised before its write error
// counts as a failure. With a cap of 1000 bytes and status 200, such a body ends as a success with
// 200 and 1000 bytes.
void HttpClient::finish(Transfer& t, int curlCode) {
  auto code = static_cast<CURLcode>(curlCode);
  WebRequest::Result r;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.bytes = t.bytes;
  if (t.aborted) {
    r.networkError = true;
    r.error = "Request aborted";
  } else if (t.capReached && code == CURLE_WRITE_ERROR) {
    r.status = status;  // a discarded body read up to its cap: the visit is counted
  } else if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    r.networkError = true;
    r.error = "Response body over its cap of " + std::to_string(t.request->maxBytes()) + " bytes";
  } else if (code != CURLE_OK) {
    r.networkError = true;
    // The buffer holds the more detailed message but can be empty, so the general text for the
    // code stands in.
    r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
  } else {
    r.status = status;
    if (t.request->body == WebRequest::Body::Texture) {
      if (status < 400) {
        // Owns the body and a copy of the address, so the worker touches neither the request nor
        // the transfer, which pump() erases meanwhile.
        auto decode = [body = std::move(t.body), url = t.request->url()]() {
          std::string why;
          std::optional<DecodedImage> image = decodeImage(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &why);
          if (!image) return std::make_pair(TextureHandle(), std::move(why));
          auto texture = std::make_shared<Texture>();
          texture->name = url;
          texture->width = image->width;
          texture->height = image->height;
          texture->rgba = std::move(image->rgba);
          return std::make_pair(TextureHandle(std::move(texture)), std::string());
        };
        // The async policy is needed: a deferred task would never report ready to the zero wait in
        // pump(), and the request would stay undelivered.
        decoding_.push_back({t.request, std::move(r), std::async(std::launch::async, std::move(decode))});
        return;
      }
    } else if (t.request->body == WebRequest::Body::Keep) {
      r.bodyText = std::move(t.body);
    }
  }
  finished_.emplace_back(t.request, std::move(r));
}

void HttpClient::pump() {
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  for (;;) {
    // An aborted transfer leaves the multi handle at once.
    for (auto& t : transfers_)
      if (t->aborted && t->easy) {
        curl_multi_remove_handle(multi, t->easy);
        finish(*t, CURLE_ABORTED_BY_CALLBACK);
        // An empty request marks the transfer as finished. Erasing waits until the loop is over,
        // since it would upset the iteration.
        t->request.reset();
      }
    std::erase_if(transfers_, [](const std::unique_ptr<Transfer>& t) { return !t->request; });

    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      // Read before the handle is removed, because removal invalidates the message.
      CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi, msg->easy_handle);
      if (t) {
        finish(*t, code);
        t->request.reset();
      }
    }
    std::erase_if(transfers_, [](const std::unique_ptr<Transfer>& t) { return !t->request; });
    // The window makes one pass per frame. With `waitForTransfers` the loop sleeps up to 100 ms at
    // a time until no transfer is left.
    if (!options_.waitForTransfers || transfers_.empty()) break;
    // Bounded: every transfer has its own total time-out.
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Decoded pictures, in the order their transfers finished; headless runs wait for every one.
  for (Decoding& d : decoding_) {
    if (!options_.waitForTransfers && d.picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      continue;
    // In a waiting run the readiness test above is skipped, so this blocks until the decoder is
    // done.
    auto [texture, why] = d.picture.get();
    // The request still completes with its status but without a texture; the reason goes only to
    // the log.
    if (!texture) log::info("Picture from " + d.request->url() + " not decoded: " + why);
    d.result.texture = std::move(texture);
    // Moving the request out leaves null behind, which the erase below looks for.
    finished_.emplace_back(std::move(d.request), std::move(d.result));
  }
  std::erase_if(decoding_, [](const Decoding& d) { return !d.request; });
  deliver();
}

void HttpClient::deliver() {
  // A completion may start a new request (a retry); it goes out with the next pump.
  auto done = std::move(finished_);
  // A moved-from vector has no promised content, so it is emptied explicitly. Looping over the
  // local `done` matters because a refused new request appends to `finished_` and could invalidate
  // the iteration.
  finished_.clear();
  for (auto& [request, result] : done) request->complete(std::move(result));
}

}  // namespace cc
