/*
 * Both halves of a pause signal hold one shared record of two atomics: the state, which moves at
 * most once from nothing to sent or closed by compare-exchange, and a flag the receiver clears
 * when it is released. Send and close race only through that compare-exchange, so whichever comes
 * first fixes the state for good, and the receiver only reads it.
 */
#include "support/pause_signal.hpp"

#include <atomic>

namespace harvio::tasks {

struct PauseSender::Shared {
  std::atomic<PauseState> state{PauseState::nothing};
  std::atomic<bool> receiver_alive{true};
};

bool PauseSender::send() {
  if (!shared_)
    return false;
  auto expected = PauseState::nothing;
  // A second send finds the state already sent and answers false.
  if (!shared_->state.compare_exchange_strong(expected, PauseState::sent))
    return false;
  return shared_->receiver_alive.load();
}

void PauseSender::close() {
  if (!shared_)
    return;
  auto expected = PauseState::nothing;
  // A state already sent stays sent, so the receiver still sees the send after the sender is gone.
  shared_->state.compare_exchange_strong(expected, PauseState::closed);
  shared_.reset();
}

PauseSender& PauseSender::operator=(PauseSender&& other) noexcept {
  if (this != &other) {
    close();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

PauseSender::~PauseSender() {
  close();
}

PauseState PauseReceiver::check() const {
  if (!shared_)
    return PauseState::closed;
  return shared_->state.load();
}

void PauseReceiver::release() {
  if (shared_)
    shared_->receiver_alive.store(false);
  shared_.reset();
}

PauseReceiver& PauseReceiver::operator=(PauseReceiver&& other) noexcept {
  if (this != &other) {
    release();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

PauseReceiver::~PauseReceiver() {
  release();
}

std::pair<std::shared_ptr<PauseSender>, PauseReceiver> make_pause_signal() {
  auto shared = std::make_shared<PauseSender::Shared>();
  std::shared_ptr<PauseSender> sender(new PauseSender(shared));
  return {std::move(sender), PauseReceiver(std::move(shared))};
}

}  // namespace harvio::tasks
