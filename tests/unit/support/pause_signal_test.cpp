/*
 * Tests the pair from make_pause_signal: a shared sender and a receiver whose check reports
 * nothing, sent or closed.
 */
#include "support/pause_signal.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace harvio::tasks {
namespace {

TEST(PauseSignal, StartsWithNothingAndSeesOneSend) {
  auto [sender, receiver] = make_pause_signal();
  EXPECT_EQ(receiver.check(), PauseState::nothing);
  EXPECT_TRUE(sender->send());
  EXPECT_EQ(receiver.check(), PauseState::sent);
  // Only the first send succeeds, and once sent the state stays sent even after the sender is
  // dropped.
  EXPECT_FALSE(sender->send());
  sender.reset();
  EXPECT_EQ(receiver.check(), PauseState::sent) << "dropping after sending keeps the send";
}

TEST(PauseSignal, DroppingTheSenderClosesIt) {
  auto [sender, receiver] = make_pause_signal();
  auto second_reference = sender;
  sender.reset();
  // The sender is shared, so closed appears only after its last copy is released.
  EXPECT_EQ(receiver.check(), PauseState::nothing) << "a reference is still held";
  second_reference.reset();
  EXPECT_EQ(receiver.check(), PauseState::closed);
}

TEST(PauseSignal, SendingToAGoneReceiverFails) {
  auto [sender, receiver] = make_pause_signal();
  { auto gone = std::move(receiver); }
  // send reports failure once the receiver no longer exists.
  EXPECT_FALSE(sender->send());
}

TEST(PauseSignal, HalvesKnowTheirPartners) {
  auto [first_sender, first_receiver] = make_pause_signal();
  auto [second_sender, second_receiver] = make_pause_signal();
  EXPECT_TRUE(first_receiver.pairs_with(*first_sender));
  EXPECT_FALSE(first_receiver.pairs_with(*second_sender));
  EXPECT_TRUE(first_sender->same_as(*first_sender));
  EXPECT_FALSE(first_sender->same_as(*second_sender));
}

TEST(PauseSignal, SendFromAnotherThreadIsSeen) {
  auto [sender, receiver] = make_pause_signal();
  // The thread gets its own copy of the sender and is joined before check, so the send has already
  // happened.
  std::thread([s = sender] { s->send(); }).join();
  EXPECT_EQ(receiver.check(), PauseState::sent);
}

}  // namespace
}  // namespace harvio::tasks
