/*
 * Keeps libcurl easy handles between clients, keyed by the origin of their last request, so that
 * their open connections can be reused. acquire takes a waiting handle for the origin or makes a
 * new one on the shared DNS and TLS-session cache, and release puts a handle back. One mutex
 * guards the idle list, and one mutex per libcurl data kind guards the share object.
 */
#include "http/handle_pool.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/ascii.hpp"

namespace harvio::http {

namespace {

// Idle handles kept for reuse, each with its own cache of open connections.
constexpr std::size_t max_idle_handles = 16;

}  // namespace

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos)
    return lower_case(url);
  auto end = url.find_first_of("/?#", scheme_end + 3);
  return lower_case(url.substr(0, end));
}

HandlePool& HandlePool::instance() {
  static auto* pool = new HandlePool;
  return *pool;
}

CURL* HandlePool::acquire(std::string_view origin) {
  {
    std::lock_guard lock(mutex_);
    // Searched from the back, so the most recently released handle for the origin is taken first.
    auto match = std::find_if(idle_.rbegin(), idle_.rend(),
                              [&](const Idle& idle) { return idle.origin == origin; });
    if (match != idle_.rend()) {
      CURL* easy = match->easy;
      // std::next(match).base() is the forward iterator of the element the reverse iterator points
      // at.
      idle_.erase(std::next(match).base());
      return easy;
    }
  }
  // Made outside the lock, since creating a handle needs no pool state.
  CURL* easy = curl_easy_init();
  if (easy != nullptr)
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  return easy;
}

void HandlePool::release(CURL* easy, std::string origin) {
  CURL* evicted = nullptr;
  {
    std::lock_guard lock(mutex_);
    idle_.push_back({easy, std::move(origin)});
    // The 17th waiting handle pushes out the front one, released longest ago, so at most 16 wait.
    if (idle_.size() > max_idle_handles) {
      evicted = idle_.front().easy;
      idle_.erase(idle_.begin());
    }
  }
  // Cleanup runs after the lock is dropped, so closing connections never holds up other threads'
  // acquire or release.
  if (evicted != nullptr)
    curl_easy_cleanup(evicted);
}

void HandlePool::close_idle() {
  std::vector<Idle> closing;
  {
    std::lock_guard lock(mutex_);
    // The list is moved out under the lock; its handles are cleaned up after the lock is dropped.
    closing.swap(idle_);
  }
  for (auto& idle : closing)
    curl_easy_cleanup(idle.easy);
}

HandlePool::HandlePool() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  share_ = curl_share_init();
  if (share_ == nullptr)
    return;
  // The lock callbacks get this pool as user data and pick one mutex per data kind, so DNS and
  // TLS-session use from different threads is serialised.
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock_data);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock_data);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

void HandlePool::lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HandlePool*>(user)->lock_of(data).lock();
}

void HandlePool::unlock_data(CURL*, curl_lock_data data, void* user) {
  static_cast<HandlePool*>(user)->lock_of(data).unlock();
}

std::mutex& HandlePool::lock_of(curl_lock_data data) {
  auto index = static_cast<std::size_t>(data);
  // A kind outside the array falls back to mutex 0.
  return data_locks_[index < data_locks_.size() ? index : 0];
}

}  // namespace harvio::http
