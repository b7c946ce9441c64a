#pragma once

#include <string>
#include <string_view>

namespace harvio {

// Whether `text` begins with `prefix`, letters compared without their case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// `text` with every capital letter made small.
std::string lower_case(std::string_view text);

}  // namespace harvio
