#pragma once
// The HTTP client behind WebRequest (platform/http.h): libcurl's multi interface, driven from the
// frame loop. `pump()` runs at the input step of every frame: it moves every transfer on without
// waiting for the network and hands the finished ones to their requests, on the main thread. In a
// headless or scenario run (`waitForTransfers`) it first waits for every transfer in flight, each
// bounded by its time-outs, so a run replays the same whatever the network's speed; the window
// never waits.
//
// Pictures are decoded on a worker thread, so a large icon does not hold a frame up either; the
// request completes at the first pump after its decoding is done (headless: the same pump).
//
// Every transfer is made safe here, whatever its caller asks: https only (plus http where the
// request allows it), at most 3 redirects within the same schemes, connect and total time-outs and
// a low-speed limit, the request's body cap, certificate and host-name verification always on
// (against `caFile` when set, else the system's store), no compressed bodies.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace cc {

struct HttpClientOptions {
  /// A PEM file of certificate authorities to trust instead of the system's (`net.ca_file`).
  std::string caFile;
  /// Seconds to wait for a connection (`net.connect_timeout`). [Limit: > 0]
  double connectTimeout = 10;
  /// Seconds a whole transfer may take (`net.timeout`); also the low-speed window. [Limit: > 0]
  double timeout = 30;
  /// Wait in `pump()` for every transfer in flight (headless runs and scenarios).
  bool waitForTransfers = false;
  /// Whether the internet can be reached now; offline requests fail with a network error at once.
  /// Empty: always online.
  std::function<bool()> online;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  /// Ends every transfer still in flight; their requests complete with "Request aborted".
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// The client WebRequest::SendWebRequest reaches: the most recently made one still alive. Null
  /// when there is none; a request sent then fails with a network error.
  static HttpClient* current();

  /// New certificate authorities and time-outs (a setting changed mid-run) for the transfers
  /// started from now on; those in flight keep theirs. Main thread.
  void configure(std::string caFile, double connectTimeout, double timeout);
  /// Takes a request over (WebRequest::SendWebRequest calls this). Main thread.
  void start(std::shared_ptr<WebRequest> request);
  /// Stops a request's transfer; it completes at the next pump with "Request aborted".
  void abort(const WebRequest& request);
  /// Moves transfers on and completes the finished ones. Main thread, once per frame.
  void pump();
  /// Requests taken over and not yet completed.
  size_t inFlight() const;

  /// The error text of an offline request.
  static constexpr const char* kOfflineError = "Cannot connect to destination host: no internet connection";

 private:
  struct Transfer;
  void finish(Transfer& transfer, int curlCode);
  void deliver();

  HttpClientOptions options_;
  void* multi_ = nullptr;  // CURLM*; kept out of the header so no curl header spreads
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<std::pair<std::shared_ptr<WebRequest>, WebRequest::Result>> finished_;
  struct Decoding {
    std::shared_ptr<WebRequest> request;
    WebRequest::Result result;
    std::future<std::pair<TextureHandle, std::string>> picture;  // the texture, or why there is none
  };
  std::vector<Decoding> decoding_;
  HttpClient* previous_ = nullptr;
};

}  // namespace cc
