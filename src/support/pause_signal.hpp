#pragma once

#include <memory>
#include <utility>

namespace harvio::tasks {

// A one-shot signal that carries no value. The sending half may send once or
// be dropped; the receiving half asks, without blocking, which has happened.
// Both halves may be used from different threads.
enum class PauseState {
  sent,     // the sender sent
  closed,   // the sender was dropped without sending
  nothing,  // neither yet
};

class PauseReceiver;

class PauseSender {
 public:
  // Sends once; answers false when the receiver is gone or it was sent already.
  bool send();

  // Whether two senders are the same half (the manager tells its own entry apart).
  bool same_as(const PauseSender& other) const { return shared_ == other.shared_; }

  PauseSender(PauseSender&&) noexcept = default;
  PauseSender& operator=(PauseSender&&) noexcept;
  PauseSender(const PauseSender&) = delete;
  PauseSender& operator=(const PauseSender&) = delete;
  ~PauseSender();

 private:
  friend std::pair<std::shared_ptr<PauseSender>, PauseReceiver> make_pause_signal();
  struct Shared;
  explicit PauseSender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void close();
  std::shared_ptr<Shared> shared_;
  friend class PauseReceiver;
};

class PauseReceiver {
 public:
  PauseState check() const;

  // Whether `sender` is the sending half of this signal.
  bool pairs_with(const PauseSender& sender) const { return shared_ == sender.shared_; }

  PauseReceiver(PauseReceiver&&) noexcept = default;
  PauseReceiver& operator=(PauseReceiver&&) noexcept;
  PauseReceiver(const PauseReceiver&) = delete;
  PauseReceiver& operator=(const PauseReceiver&) = delete;
  ~PauseReceiver();

 private:
  friend std::pair<std::shared_ptr<PauseSender>, PauseReceiver> make_pause_signal();
  explicit PauseReceiver(std::shared_ptr<PauseSender::Shared> shared)
      : shared_(std::move(shared)) {}
  void release();
  std::shared_ptr<PauseSender::Shared> shared_;
};

// A new signal. The sending half is shared by reference counting, as the
// active-downloads map keeps it; dropping the last reference closes it.
std::pair<std::shared_ptr<PauseSender>, PauseReceiver> make_pause_signal();

}  // namespace harvio::tasks
