/*
 * Turns a mail request into an SMTP upload through libcurl and reports how it ended. The caller's
 * thread checks each mail and queues it with a copy of the server settings; a worker thread takes
 * jobs from the front of the queue and runs one blocking transfer at a time. Results wait in a
 * second queue until the pump step logs and traces them, and refused mails take that same route.
 * One mutex guards both queues, the busy count and the stop flag, while the live settings stay
 * with the calling thread.
 */
#include "services/mail_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include <curl/curl.h>

#include "core/trace.h"
#include "services/curl_global.h"
#include "core/log.h"

namespace cc {

namespace {

/// The `mail` record of a mail asked for; never the login.
void traceMail(const MailMessage& message) {
  TraceRecord("mail")
      .add("from", message.from)
      .add("to", message.to)
      .add("subject", message.subject)
      .add("body", message.body)
      .emit();
}

MailClient* currentClient = nullptr;

// The explicit length 3 keeps the NUL in the search set; a plain literal would end before it. A
// break in an address or subject could otherwise start a header of its own.
bool hasLineBreak(const std::string& s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; }

// Never returns 0, which curl takes as "use the default" or "no limit": 0.0004 s rounds to 0 and
// becomes 1 ms, 2.5 s gives 2500.
long millis(double seconds) { return std::max(1L, std::lround(seconds * 1000.0)); }

/// A host name or address as it may stand in the URL: letters, digits, '.', '-', and ':' for an
/// IPv6 address (then bracketed).
bool hostOk(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // The unsigned char parameter matters: isalnum is undefined for negative values, which bytes
  // above 127 can be as plain char.
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':';
  });
}

struct Upload {
  const std::string& text;
  size_t at = 0;
  // Copies the next piece and advances; returning 0 tells curl the text has ended. With 100 bytes
  // of text and a 64-byte buffer the calls return 64, 36, then 0.
  static size_t read(char* buffer, size_t size, size_t count, void* self) {
    auto* u = static_cast<Upload*>(self);
    size_t n = std::min(size * count, u->text.size() - u->at);
    std::memcpy(buffer, u->text.data() + u->at, n);
    u->at += n;
    return n;
  }
};

}  // namespace

void Mail::SendAsync(MailMessage message, MailLogin login) {
  // send() writes the `mail` record itself, so only the path without a client traces it here.
  if (MailClient* client = MailClient::current()) {
    client->send(std::move(message), std::move(login));
    return;
  }
  // Without a client the mail fails as a real send to an unreachable server does: the same two
  // records, the outcome not ok with a reason.
  traceMail(message);
  log::warning("Mail not sent: no mail client is running");
  TraceRecord("mail_done").add("ok", false).add("error", "no mail client is running").emit();
}

MailClient::MailClient(MailClientOptions options) : options_(std::move(options)) {
  ensureCurlInitialised();
  previous_ = currentClient;
  currentClient = this;
  // Started last, once the members that run() uses are initialised.
  worker_ = std::thread([this] { run(); });
}

MailClient::~MailClient() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
  if (currentClient == this) currentClient = previous_;
}

MailClient* MailClient::current() { return currentClient; }

size_t MailClient::pending() const {
  std::lock_guard lock(mutex_);
  // Also counts finished or refused mails until pump() collects them, so zero means nothing is
  // left to report.
  return queue_.size() + busy_ + outcomes_.size();
}

std::string MailClient::refusal(const MailMessage& m) {
  if (hasLineBreak(m.from)) return "the sender holds a line break";
  if (hasLineBreak(m.to)) return "the recipient holds a line break";
  if (hasLineBreak(m.subject)) return "the subject holds a line break";
  if (m.from.empty() || m.to.empty()) return "no sender or recipient";
  if (m.body.size() > Mail::kMaxBodyBytes) return "the body is over 64 KiB";
  return {};
}

std::string MailClient::compose(const MailMessage& m) {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return std::string("Date: ") + date + "\n" + "From: <" + m.from + ">\n" + "To: <" + m.to + ">\n" +
         "Subject: " + m.subject + "\n" + "MIME-Version: 1.0\n" +
         "Content-Type: text/plain; charset=UTF-8\n" + "Content-Transfer-Encoding: 8bit\n" + "\n" + m.body;
}

void MailClient::configure(MailClientOptions options) {
  // Needs no lock: the worker reads the copy in its job, not options_.
  options.waitForSends = options_.waitForSends;
  options_ = std::move(options);
}

void MailClient::send(MailMessage message, MailLogin login) {
  traceMail(message);
  // Refusals become outcomes too, so each `mail` record written here can be matched by a
  // `mail_done` at a later pump().
  auto report = [&](std::string error) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back({false, std::move(error)});
  };
  if (std::string why = refusal(message); !why.empty()) {
    log::error("Mail refused: " + why);
    return report("refused: " + why);
  }
  if (options_.host.empty()) {
    log::warning("Mail not sent: no SMTP server is set (mail.smtp_host)");
    return report("no SMTP server is set");
  }
  if (!hostOk(options_.host) || options_.port < 1 || options_.port > 65535) {
    log::error("Mail not sent: mail.smtp_host or mail.smtp_port is not a host and port");
    return report("bad SMTP server setting");
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(message), std::move(login), options_});
  }
  wake_.notify_one();
}

void MailClient::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Raised under the same lock as the pop; otherwise pump() could see an empty queue and no busy
    // send while this mail is still to go.
    ++busy_;
    // The transfer can take seconds, so it runs unlocked and send() and pending() do not block on
    // it.
    lock.unlock();
    Outcome outcome = deliver(job);
    // The password leaves memory we keep as soon as it has been used.
    std::fill(job.login.password.begin(), job.login.password.end(), '\0');
    lock.lock();
    --busy_;
    // Stored in the same locked stretch that lowers busy_, so a waiting pump() wakes to find the
    // outcome there.
    outcomes_.push_back(std::move(outcome));
    idle_.notify_all();
  }
}

MailClient::Outcome MailClient::deliver(const Job& job) {
  CURL* e = curl_easy_init();
  if (!e) return {false, "out of memory"};
  std::string host = job.server.host.find(':') != std::string::npos ? "[" + job.server.host + "]" : job.server.host;
  std::string url = "smtp://" + host + ":" + std::to_string(job.server.port);
  std::string from = "<" + job.message.from + ">";
  std::string text = compose(job.message);
  // Holds a reference to text, so text must outlive the transfer.
  Upload upload{text};
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + job.message.to + ">").c_str());
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!job.server.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, job.server.caFile.c_str());
  curl_easy_setopt(e, CURLOPT_USERNAME, job.login.user.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, job.login.password.c_str());
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt);
  // Makes curl send a message; without it an SMTP transfer issues a command such as VRFY instead.
  curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(e, CURLOPT_READFUNCTION, &Upload::read);
  curl_easy_setopt(e, CURLOPT_READDATA, &upload);
  // Our text uses "\n"; SMTP wants CR LF, and curl escapes a line that starts with a dot.
  curl_easy_setopt(e, CURLOPT_CRLF, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(job.server.connectTimeout));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(job.server.timeout));
  // Keeps curl from using signals for time-outs, which is unsuitable off the main thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  CURLcode code = curl_easy_perform(e);
  // curl does not copy the list, so it is freed only after the transfer.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(e);
  if (code == CURLE_OK) return {true, {}};
  // curl's texts name the server and the step, never the credentials.
  return {false, errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)};
}

void MailClient::pump() {
  std::deque<Outcome> done;
  {
    std::unique_lock lock(mutex_);
    // Bounded: each send has its own connect and total time-outs.
    if (options_.waitForSends) idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    // Takes the whole batch at once, so logging and tracing run without the lock.
    done.swap(outcomes_);
  }
  for (Outcome& o : done) {
    if (o.ok)
      log::info("Feedback mail sent");
    else
      log::info("Feedback mail not delivered: " + o.error);
    TraceRecord("mail_done").add("ok", o.ok).add("error", o.error).emit();
  }
}

}  // namespace cc
