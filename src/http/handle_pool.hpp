#pragma once

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace harvio::http {

// Easy handles that no client holds, with the connections they keep open.
// libcurl does not support one connection cache shared by threads that run
// transfers at once, so connections are shared by handing whole handles from
// client to client: a handle is used by one client at a time, on whatever
// thread that client runs. The DNS cache and the TLS sessions are shared by
// every pooled handle through one share object, which libcurl supports
// across threads with the lock callbacks of the pool.
class HandlePool {
 public:
  // Never destroyed: a transfer may still run on some thread while the
  // process exits. Its making sets libcurl up.
  static HandlePool& instance();

  // An idle handle whose last request went to `origin`, else a new one;
  // null when libcurl cannot make one.
  CURL* acquire(std::string_view origin);

  void release(CURL* easy, std::string origin);

  void close_idle();

 private:
  struct Idle {
    CURL* easy;
    std::string origin;
  };

  HandlePool();

  static void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void unlock_data(CURL*, curl_lock_data data, void* user);
  std::mutex& lock_of(curl_lock_data data);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> data_locks_;
  std::mutex mutex_;
  std::vector<Idle> idle_;
};

// "scheme://host:port" of an address, in lower case: the key under which an
// idle handle waits for its next client.
std::string origin_of(std::string_view url);

}  // namespace harvio::http
