#pragma once
// The SMTP client behind Mail::SendAsync (platform/mail.h): libcurl on one worker thread that
// sends queued mails one after another. The URL is smtp://HOST:PORT and the session must be
// upgraded with STARTTLS (CURLUSESSL_ALL), the certificate and host name verified, then the
// account logs in. Outcomes are handed to the main thread and reported at its `pump()` (input
// step): a `mail_done` record and a log line. In headless and scenario runs (`waitForSends`)
// `pump()` first waits for the sends in flight, each bounded by its time-outs.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mail.h"

namespace cc {

struct MailClientOptions {
  /// The SMTP server (`mail.smtp_host`); empty: nothing is sent.
  std::string host;
  /// [Limit: 1 to 65535] (`mail.smtp_port`)
  long port = 587;
  /// A PEM file of certificate authorities to trust instead of the system's (`net.ca_file`).
  std::string caFile;
  /// Seconds to wait for a connection and for the whole session. [Limit: > 0]
  double connectTimeout = 10;
  double timeout = 30;
  bool waitForSends = false;
};

class MailClient {
 public:
  explicit MailClient(MailClientOptions options);
  /// Lets the send under way finish (bounded by its time-outs) and drops the queued ones.
  ~MailClient();
  MailClient(const MailClient&) = delete;
  MailClient& operator=(const MailClient&) = delete;

  /// The client Mail::SendAsync reaches; null when none is alive (the mail is then dropped with a
  /// warning).
  static MailClient* current();

  /// A new server, certificate authorities or time-outs (a setting changed mid-run) for the mails
  /// sent from now on; a mail already queued keeps what it was sent with. `waitForSends` stays.
  /// Main thread.
  void configure(MailClientOptions options);
  /// Checks and queues a mail. Main thread.
  void send(MailMessage message, MailLogin login);
  /// Reports finished sends. Main thread, once per frame.
  void pump();
  /// Sends queued or under way.
  size_t pending() const;

  /// Why a mail would be refused before any connection, or empty when it may go.
  static std::string refusal(const MailMessage& message);
  /// The message as it goes on the wire, before line-ending conversion: headers, a blank line,
  /// the body.
  static std::string compose(const MailMessage& message);

 private:
  struct Job {
    MailMessage message;
    MailLogin login;
    MailClientOptions server;  // as set when the mail was sent; the worker reads only this
  };
  struct Outcome {
    bool ok;
    std::string error;
  };
  void run();
  Outcome deliver(const Job& job);

  MailClientOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  std::deque<Outcome> outcomes_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::thread worker_;
  MailClient* previous_ = nullptr;
};

}  // namespace cc
