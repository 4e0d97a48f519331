#pragma once
// The local stand-ins for the maker's servers (tests/online/servers.py), started once per test
// program on free loopback ports and stopped when it ends. Start-up is bounded: a server set that
// does not report within 60 s fails the tests that need it instead of hanging them.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cc::test {

class LocalServers {
 public:
  /// The running servers, started on first use; null (with `error()`) when they could not start.
  static LocalServers* get() {
    static LocalServers servers;
    return servers.ok_ ? &servers : nullptr;
  }
  static const std::string& error() { return instanceError(); }

  const nlohmann::json& info() const { return info_; }
  std::string https() const { return info_["https"]; }
  std::string http() const { return info_["http"]; }
  std::string caFile() const { return info_["ca_file"]; }
  std::string otherCaFile() const { return info_["other_ca_file"]; }
  std::filesystem::path www() const { return std::filesystem::path(std::string(info_["work"])) / "www"; }

  /// Every mail a server accepted, oldest first (`plain`: the server without STARTTLS).
  std::vector<nlohmann::json> mails(bool plain = false) const {
    std::vector<nlohmann::json> out;
    std::filesystem::path box = std::string(info_[plain ? "mailbox_plain" : "mailbox"]);
    for (int n = 0;; ++n) {
      std::ifstream in(box / (std::to_string(n) + ".json"));
      if (!in) break;
      out.push_back(nlohmann::json::parse(in, nullptr, false));
    }
    return out;
  }

  /// Every HTTP request the servers saw, oldest first: {path, headers}.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in{info_["requests"].get<std::string>()};
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }

  ~LocalServers() {
    if (toServer_ >= 0) close(toServer_);  // the servers stop when their input closes
    if (pid_ > 0) {
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(100000);
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }

 private:
  static std::string& instanceError() {
    static std::string e;
    return e;
  }

  LocalServers() {
    work_ = std::filesystem::temp_directory_path() / ("catcrew-servers-" + std::to_string(getpid()));
    const std::filesystem::path& work = work_;
    std::filesystem::remove_all(work);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      instanceError() = "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::string script = std::string(CATCREW_TESTS_DIR) + "/online/servers.py";
      execl("/usr/bin/python3", "python3", script.c_str(), "--dir", work.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toServer_ = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    info_ = nlohmann::json::parse(line, nullptr, false);
    ok_ = info_.is_object() && info_.contains("https");
    if (!ok_) instanceError() = "the local servers did not start: " + line;
  }

  std::filesystem::path work_;
  pid_t pid_ = -1;
  int toServer_ = -1;
  bool ok_ = false;
  nlohmann::json info_;
};

}  // namespace cc::test

/// Skips nothing: a test that needs the servers fails clearly when they are not there.
#define CC_NEED_SERVERS(var)                                            \
  cc::test::LocalServers* var = cc::test::LocalServers::get();          \
  ASSERT_NE(var, nullptr) << cc::test::LocalServers::error()
