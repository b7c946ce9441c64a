#pragma once

#include <string>

#include "support/result.hpp"

namespace harvio::test {

// The failure text of a result, or "(succeeded)", for readable assertions:
// EXPECT_EQ(error_of(open_db()), "Could not locate local app data directory").
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string("(succeeded)") : result.error();
}

}  // namespace harvio::test
