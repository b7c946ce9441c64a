#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace harvio::testing {

// `count` distinct 16-byte texts of ASCII bytes that all have one and the same
// std::hash<std::string> value, made as an attacker makes them: libstdc++
// hashes with MurmurHash64A, whose rounds can be run backwards, so the first
// 8 bytes are drawn at random and the other 8 are solved for `target`. The
// same `seed` gives the same texts.
std::vector<std::string> colliding_keys(std::size_t count, std::uint64_t target,
                                        std::uint64_t seed = 1);

// A JSON string literal of `text`, every byte below 0x20, '"' and '\' escaped.
std::string json_string(const std::string& text);

}  // namespace harvio::testing
