#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "zoom/redaction_spellings.hpp"

namespace harvio::zoom {

// A step of the byte automaton of the spellings: reading `byte` (or, for a
// hex digit of an escape, `other_case`) leads to node `to`.
struct SpellingEdge {
  std::uint32_t to;
  unsigned char byte;
  unsigned char other_case;
};

// The automaton of a list of spellings: a node before each piece of a
// spelling, one after its last, and one inside each way of a piece for every
// byte but the last; the edges read one byte each.
struct SpellingNodes {
  std::vector<std::vector<SpellingEdge>> forward;   // by node
  std::vector<std::vector<SpellingEdge>> backward;  // by node, the same edges reversed
  std::vector<std::uint32_t> firsts;                // by spelling
  std::vector<std::uint32_t> lasts;                 // by spelling
  std::vector<std::int32_t> spelling_begun_at;      // by node: the spelling it begins, or -1
  std::vector<bool> is_last;                        // by node
};

SpellingNodes nodes_of(const std::vector<Spelling>& spellings);

// The sets of automaton nodes that a text leads to, made as a text needs
// them, each with its step for every byte once that step has been taken. So
// a text costs one table look-up per byte once its sets exist, however often
// the secret's text repeats in it. Past a bound of memory the sets are
// dropped and made anew.
class LazyNodeSets {
 public:
  // What the user keeps of a set, worked out once when the set is made.
  using Tagger = std::function<std::uint32_t(const std::vector<std::uint32_t>& nodes)>;

  // `edges` by node; `always` joins every set after a step (none: anchored).
  LazyNodeSets(const std::vector<std::vector<SpellingEdge>>& edges,
               std::vector<std::uint32_t> always, Tagger tag);

  // An id stays valid until the next call of either.
  int set_of(std::vector<std::uint32_t> nodes);
  int step(int set, unsigned char byte);

  bool empty(int set) const { return sets_[set].nodes.empty(); }
  std::uint32_t tag(int set) const { return sets_[set].tag; }

 private:
  struct NodeSet {
    std::vector<std::uint32_t> nodes;
    std::uint32_t tag;
    std::array<int, 256> next;
  };

  const std::vector<std::vector<SpellingEdge>>& edges_;
  std::vector<std::uint32_t> always_;
  Tagger tag_;
  std::vector<NodeSet> sets_;
  std::map<std::vector<std::uint32_t>, int> ids_;
  std::size_t stored_nodes_ = 0;
  std::size_t generation_ = 0;  // counts the times the sets were dropped
};

// Finds the spellings of secrets in a text in time linear in the text,
// whatever the secrets: one pass from the right marks each place where some
// spelling begins (and which ones); from a marked place one walk, no longer
// than the longest of those spellings, finds the longest that is there.
class SpellingFinder {
 public:
  explicit SpellingFinder(const std::vector<Spelling>& spellings);
  SpellingFinder(const SpellingFinder&) = delete;
  SpellingFinder& operator=(const SpellingFinder&) = delete;

  // Marks the places of `text` where a spelling begins.
  void scan(std::string_view text);

  // Whether a spelling begins at `at` of the text last scanned.
  bool begins_at(std::size_t at) const { return begins_at_[at] != 0; }

  // The length of the longest spelling that begins at `at` of the text last
  // scanned, or zero.
  std::size_t longest_at(std::string_view text, std::size_t at);

 private:
  // Which spellings begin where the text read backwards led to `nodes`: an
  // index into begun_.
  std::uint32_t beginners_of(const std::vector<std::uint32_t>& nodes);

  SpellingNodes nodes_;
  std::vector<std::vector<std::uint32_t>> begun_;  // lists of spellings; [0] is empty
  std::map<std::vector<std::uint32_t>, std::uint32_t> begun_ids_;
  std::vector<std::uint32_t> begins_at_;  // by place of the text: an index into begun_
  LazyNodeSets forward_;
  LazyNodeSets backward_;
};

}  // namespace harvio::zoom
