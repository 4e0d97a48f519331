// The feedback mail against real local SMTP servers: STARTTLS and login required, the exact body
// delivered, refusals before any connection, and a password that shows up nowhere.

#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "core/trace.h"
#include "../online/local_servers.h"  // the local servers live with the online scenarios
#include "online/rate_us.h"
#include "core/log.h"
#include "services/mail_client.h"

namespace cc {
namespace {

// Collects what a send leaves behind: trace lines in `lines` and log text in `logged`. Tests read
// outcomes from the first and search both for the password.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.setTrace(&trace);
    trace.setSink([this](std::string_view line) { lines.emplace_back(line); });
    listener = log::addListener([this](LogLevel, std::string_view text) { logged.emplace_back(text); });
  }
  // The listener captures this fixture, so it has to go before the fixture does; a later log line
  // would otherwise call into a destroyed object.
  void TearDown() override { log::removeListener(listener); }

  // `plain` picks the port of the server that offers no STARTTLS. The tests read outcomes right
  // after a single pump(), which is why waitForSends is set.
  MailClientOptions options(const test::LocalServers& s, bool plain = false) {
    return MailClientOptions{.host = "127.0.0.1",
                             .port = s.info()[plain ? "smtp_plain_port" : "smtp_port"].get<long>(),
                             .caFile = s.caFile(),
                             .connectTimeout = 5,
                             .timeout = 10,
                             .waitForSends = true};
  }
  MailLogin login(const test::LocalServers& s) {
    return {s.info()["mail_user"].get<std::string>(), s.info()["mail_password"].get<std::string>()};
  }
  /// The `mail_done` records so far.
  std::vector<nlohmann::json> outcomes() const {
    std::vector<nlohmann::json> out;
    for (const std::string& l : lines) {
      // With exceptions off, a line that is not JSON parses to a discarded value, fails
      // is_object() and is skipped.
      nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
      if (j.is_object() && j["kind"] == "mail_done") out.push_back(j);
    }
    return out;
  }
  // The password must not be empty, since an empty string is found at position 0 of every line.
  void expectPasswordNowhere(const std::string& password) {
    for (const std::string& l : lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
    for (const std::string& l : logged) EXPECT_EQ(l.find(password), std::string::npos) << l;
  }

  Runtime rt;
  Trace trace;
  std::vector<std::string> lines, logged;
  int listener = 0;
};

/// The mail's body as the server got it: after the blank line, CR LF back to "\n", without the
/// end-of-data line break SMTP adds.
std::string bodyOf(const nlohmann::json& mail) {
  std::string data = mail["data"];
  std::string text;
  // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays and
  // would show up in the comparison.
  for (size_t i = 0; i < data.size(); ++i)
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) text += data[i];
  return text.substr(text.find("\n\n") + 2);
}

std::string headerOf(const nlohmann::json& mail, const std::string& name) {
  std::string data = mail["data"];
  // The leading newline ties the name to the start of a line, so the same word inside another
  // header's value does not match.
  size_t at = data.find("\n" + name + ": ");
  if (at == std::string::npos) return {};
  // Skips the newline, the name, the colon and the space: for "Subject" that is 7 + 3 = 10
  // characters.
  at += name.size() + 3;
  return data.substr(at, data.find_first_of("\r\n", at) - at);
}

TEST_F(MailTest, ATwoStarFeedbackArrivesOverStartTlsExactlyAsComposed) {
  CC_NEED_SERVERS(s);
  // The expectations count from here, so mails the server already holds do not matter.
  size_t before = s->mails().size();
  // SMTP ends a mail with a line holding one dot, so a sender doubles a dot that starts a line and
  // the receiver removes it. The last line shows that this round trip leaves the text unchanged.
  const std::string message = "The cats are slow.\nSecond line.\n.a line starting with a dot";
  struct Body {
    const char* what;
    std::string text;
  };
  const Body bodies[] = {
      {"typed message", RateUs::FeedbackBody("Sample Game", "1.2", "English", "Android", 2, message)},
      {"empty message", RateUs::FeedbackBody("Sample Game", "1.2", "English", "Android", 0, "")},
  };
  {
    MailClient client(options(*s));
    // Both mails are queued before the one pump(), and must arrive in this order because
    // mails[before + i] is compared with bodies[i].
    for (const Body& b : bodies)
      client.send({.from = "feedback@catcrew.test", .to = "maker@catcrew.test", .subject = "Sample Game user feedback",
                   .body = b.text},
                  login(*s));
    client.pump();
  }
  std::vector<nlohmann::json> mails = s->mails();
  ASSERT_EQ(mails.size(), before + 2);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(bodies[i].what);
    const nlohmann::json& m = mails[before + i];
    EXPECT_TRUE(m["tls"].get<bool>());
    EXPECT_EQ(m["login"], "feedback@catcrew.test");
    EXPECT_EQ(m["mail_from"], "feedback@catcrew.test");
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"maker@catcrew.test"}));
    EXPECT_EQ(headerOf(m, "Subject"), "Sample Game user feedback");
    EXPECT_EQ(bodyOf(m), bodies[i].text);
  }
  std::vector<nlohmann::json> done = outcomes();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_TRUE(done[0]["ok"].get<bool>()) << done[0];
  expectPasswordNowhere(login(*s).password);
}

TEST_F(MailTest, NoMailReachesAServerWithoutStartTlsOrWithAnUntrustedCertificateOrWrongLogin) {
  CC_NEED_SERVERS(s);
  size_t tlsBefore = s->mails().size(), plainBefore = s->mails(true).size();
  MailMessage mail{.from = "feedback@catcrew.test", .to = "maker@catcrew.test", .subject = "x", .body = "y\n"};
  {
    // The login is right here, so the missing STARTTLS is the only reason to refuse.
    MailClient client(options(*s, /*plain=*/true));
    client.send(mail, login(*s));
    client.pump();
  }
  {
    MailClientOptions o = options(*s);
    // The server and login are right, but the client trusts a different CA, so the server's
    // certificate cannot be verified.
    o.caFile = s->otherCaFile();
    MailClient client(o);
    client.send(mail, login(*s));
    client.pump();
  }
  {
    MailClient client(options(*s));
    // TLS succeeds in this case and only the password is wrong.
    client.send(mail, {login(*s).user, "not-the-Password-42"});
    client.pump();
  }
  EXPECT_EQ(s->mails(true).size(), plainBefore);
  EXPECT_EQ(s->mails().size(), tlsBefore);
  std::vector<nlohmann::json> done = outcomes();
  // Each of the three attempts must leave exactly one record; a refusal without a record would go
  // unnoticed by the game.
  ASSERT_EQ(done.size(), 3u);
  for (const nlohmann::json& d : done) {
    EXPECT_FALSE(d["ok"].get<bool>());
    EXPECT_FALSE(d["error"].get<std::string>().empty());
  }
  expectPasswordNowhere(login(*s).password);
  expectPasswordNowhere("not-the-Password-42");
}

TEST_F(MailTest, AHeaderLineBreakOrAMissingServerSendsNothing) {
  CC_NEED_SERVERS(s);
  size_t before = s->mails().size();
  MailClient client(options(*s));
  // A line break in an address or subject could begin a new header or SMTP command, so CR LF, a
  // bare LF and a bare CR are each tried. The last mail has clean headers but a body one byte over
  // the limit.
  const MailMessage refused[] = {
      {.from = "a@b.c", .to = "maker@catcrew.test", .subject = "Hi\r\nBcc: victim@x.y", .body = "b"},
      {.from = "a@b.c\nRCPT TO:<victim@x.y>", .to = "maker@catcrew.test", .subject = "s", .body = "b"},
      {.from = "a@b.c", .to = "maker@catcrew.test\r", .subject = "s", .body = "b"},
      {.from = "a@b.c", .to = "maker@catcrew.test", .subject = "s", .body = std::string(Mail::kMaxBodyBytes + 1, 'x')},
  };
  for (const MailMessage& m : refused) client.send(m, login(*s));
  client.pump();
  MailClientOptions noHost;
  noHost.waitForSends = true;
  MailClient unset(noHost);
  unset.send({.from = "a@b.c", .to = "maker@catcrew.test", .subject = "s", .body = "b"}, login(*s));
  unset.pump();

  EXPECT_EQ(s->mails().size(), before);
  std::vector<nlohmann::json> done = outcomes();
  // Four refused mails and one without a server make five records. The client without a host sends
  // after the first client's pump, so its record is done[4].
  ASSERT_EQ(done.size(), 5u);
  for (const nlohmann::json& d : done) EXPECT_FALSE(d["ok"].get<bool>());
  EXPECT_NE(done[4]["error"].get<std::string>().find("no SMTP server"), std::string::npos);
}

}  // namespace
}  // namespace cc
