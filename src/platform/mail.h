#pragma once
// Sending a plain-text mail over SMTP in the background. The server is the app's setting
// `mail.smtp_host` on `mail.smtp_port` (587 unless set); the connection must be upgraded with
// STARTTLS (a server that does not offer it gets no login and no mail), the server's certificate
// and host name are verified, and the account logs in with its user name and password.
//
// Nothing waits for the send and its outcome reaches nobody but the log and the trace: `mail`
// {from, to, subject, body} when asked for, `mail_done` {ok, error} when finished. The password
// never reaches the log, the trace or an error text.

#include <string>

namespace cc {

struct MailMessage {
  std::string from;     ///< sender address [Limit: no CR or LF]
  std::string to;       ///< the one recipient [Limit: no CR or LF]
  std::string subject;  ///< [Limit: no CR or LF]
  /// Plain text with "\n" line breaks. [Limit: 64 KiB]
  std::string body;
};

struct MailLogin {
  std::string user;
  std::string password;  ///< a secret: never logged, traced or echoed in an error
};

struct Mail {
  /// Largest body sent, in bytes.
  static constexpr size_t kMaxBodyBytes = 64 * 1024;
  /// Queues the mail and returns at once. A mail whose sender, recipient or subject holds a line
  /// break (header injection) or whose body is too large is refused; with no SMTP host set,
  /// nothing is sent and a warning says so. Without a mail client (a program that runs none)
  /// the mail fails at once with the same `mail` and `mail_done` records a failed send has.
  static void SendAsync(MailMessage message, MailLogin login);
};

}  // namespace cc
