/*
 * Checks that the Zoom authorize address carries response_type, client_id, redirect_uri and state
 * in that order with only the redirect URI percent-encoded, and that new_oauth_state gives 32
 * lowercase hex digits that differ between calls.
 */
#include <gtest/gtest.h>

#include "commands/connect_zoom.hpp"

namespace harvio::commands {
namespace {

TEST(AuthorizeAddress, HoldsTheFourKeysInOrder) {
  zoom::Endpoints endpoints;
  EXPECT_EQ(authorize_address(endpoints, "my id", "http://localhost:57351/oauth/callback", "ab12"),
            "https://zoom.us/oauth/authorize?response_type=code&client_id=my id&redirect_uri="
            "http%3A%2F%2Flocalhost%3A57351%2Foauth%2Fcallback&state=ab12");
}

TEST(OAuthState, IsFreshHexOf128Bits) {
  auto first = new_oauth_state();
  auto second = new_oauth_state();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace harvio::commands
