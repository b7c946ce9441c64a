/*
 * Builds a byte automaton from a list of spellings and finds where they occur in a text. nodes_of
 * lays each spelling out as a chain of nodes and keeps every edge both forward and reversed.
 * LazyNodeSets walks sets of those nodes one byte at a time; it makes each set, and each set's
 * step for a byte, only when first needed, and caches them until a memory bound drops them all.
 * SpellingFinder::scan runs the reversed edges from every spelling's last node to tag each place
 * of the text with the spellings that begin there. longest_at then walks the forward edges from
 * those spellings' first nodes, so scan must run on a text before longest_at is asked about it.
 */
#include "zoom/spelling_finder.hpp"

#include <algorithm>

namespace harvio::zoom {

namespace {

// Set ids are never negative, so this value cannot clash with a real next set.
constexpr int unknown_step = -1;
// About 8 MiB of steps and nodes before the sets are made anew.
constexpr std::size_t max_sets = 4096;
// With 4-byte ints, 4096 tables of 256 entries come to 4 MiB, and 2^20 stored 32-bit node ids come
// to another 4 MiB.
constexpr std::size_t max_stored_nodes = std::size_t{1} << 20;

// Only the hex letters of a way marked any_case_hex get a second case. Every other byte returns
// itself, so its edge matches just that byte.
unsigned char other_case_of(char c, bool any_case_hex) {
  const auto byte = static_cast<unsigned char>(c);
  if (any_case_hex && byte >= 'A' && byte <= 'F')
    return static_cast<unsigned char>(byte - 'A' + 'a');
  if (any_case_hex && byte >= 'a' && byte <= 'f')
    return static_cast<unsigned char>(byte - 'a' + 'A');
  return byte;
}

// All four per-node vectors grow together, so one node id indexes each of them alike. A new node
// begins no spelling and ends none.
std::uint32_t new_node(SpellingNodes& nodes) {
  nodes.forward.emplace_back();
  nodes.backward.emplace_back();
  nodes.spelling_begun_at.push_back(-1);
  nodes.is_last.push_back(false);
  return static_cast<std::uint32_t>(nodes.forward.size() - 1);
}

void add_edge(SpellingNodes& nodes, std::uint32_t from, std::uint32_t to, char c,
              bool any_case_hex) {
  const auto byte = static_cast<unsigned char>(c);
  const auto other = other_case_of(c, any_case_hex);
  nodes.forward[from].push_back({to, byte, other});
  nodes.backward[to].push_back({from, byte, other});
}

void add_way(SpellingNodes& nodes, std::uint32_t before, std::uint32_t after,
             const Alternative& way) {
  std::uint32_t from = before;
  for (std::size_t i = 0; i < way.text.size(); ++i) {
    // The last byte lands on the node shared after the piece, so every way of a piece rejoins
    // there, and earlier bytes get fresh nodes of their own. For example, text "abc" adds two new
    // nodes and three edges.
    const std::uint32_t to = i + 1 == way.text.size() ? after : new_node(nodes);
    add_edge(nodes, from, to, way.text[i], way.any_case_hex);
    from = to;
  }
}

void add_spelling(SpellingNodes& nodes, const Spelling& spelling) {
  const std::uint32_t first = new_node(nodes);
  // Only a spelling's first node records the spelling's index; beginners_of reads it to tell which
  // spellings a backward walk has reached the start of.
  nodes.spelling_begun_at[first] = static_cast<std::int32_t>(nodes.firsts.size());
  nodes.firsts.push_back(first);
  std::uint32_t before = first;
  for (const auto& unit : spelling) {
    const std::uint32_t after = new_node(nodes);
    for (const auto& way : unit)
      add_way(nodes, before, after, way);
    before = after;
  }
  // For a spelling with no pieces, the first node is also the last.
  nodes.is_last[before] = true;
  nodes.lasts.push_back(before);
}

}  // namespace

SpellingNodes nodes_of(const std::vector<Spelling>& spellings) {
  SpellingNodes nodes;
  for (const auto& spelling : spellings)
    add_spelling(nodes, spelling);
  return nodes;
}

LazyNodeSets::LazyNodeSets(const std::vector<std::vector<SpellingEdge>>& edges,
                           std::vector<std::uint32_t> always, Tagger tag)
    : edges_(edges), always_(std::move(always)), tag_(std::move(tag)) {}

// Sorting and removing duplicates turns equal node sets into one key, so within a generation the
// same set gets the same id.
int LazyNodeSets::set_of(std::vector<std::uint32_t> nodes) {
  std::ranges::sort(nodes);
  nodes.erase(std::ranges::unique(nodes).begin(), nodes.end());
  if (auto known = ids_.find(nodes); known != ids_.end())
    return known->second;
  // Past either bound, every set and id is dropped and ids restart at 0, so any id handed out
  // earlier is stale; generation_ lets step notice this.
  if (sets_.size() >= max_sets || stored_nodes_ >= max_stored_nodes) {
    sets_.clear();
    ids_.clear();
    stored_nodes_ = 0;
    ++generation_;
  }
  const int id = static_cast<int>(sets_.size());
  // tag_ runs once, when a set is made, and never on a cache hit.
  NodeSet made{nodes, tag_(nodes), {}};
  made.next.fill(unknown_step);
  stored_nodes_ += nodes.size();
  ids_.emplace(std::move(nodes), id);
  sets_.push_back(std::move(made));
  return id;
}

int LazyNodeSets::step(int set, unsigned char byte) {
  if (const int known = sets_[set].next[byte]; known != unknown_step)
    return known;
  // Starting from always_ puts those nodes back into every set that a step reaches. For the
  // backward walk they are the spellings' last nodes, so a match may end at any place; the forward
  // walk passes none and stays anchored.
  std::vector<std::uint32_t> reached = always_;
  for (auto node : sets_[set].nodes) {
    for (const auto& edge : edges_[node]) {
      if (edge.byte == byte || edge.other_case == byte)
        reached.push_back(edge.to);
    }
  }
  // set_of may clear sets_. After such a drop, writing the cached step would land in whatever set
  // now has that id, or past the end of sets_.
  const std::size_t generation = generation_;
  const int next = set_of(std::move(reached));
  if (generation == generation_)  // else `set` was dropped
    sets_[set].next[byte] = next;
  return next;
}

// Copying is deleted because forward_ and backward_ hold a reference into nodes_ and their taggers
// capture this. begun_ starts with one empty list, so tag 0 means that no spelling begins.
// forward_'s tag is 1 when the set holds any spelling's last node, else 0.
SpellingFinder::SpellingFinder(const std::vector<Spelling>& spellings)
    : nodes_(nodes_of(spellings)),
      begun_{{}},
      forward_(nodes_.forward, {},
               [this](const std::vector<std::uint32_t>& nodes) {
                 return static_cast<std::uint32_t>(std::ranges::any_of(
                     nodes, [this](auto node) { return nodes_.is_last[node]; }));
               }),
      backward_(nodes_.backward, nodes_.lasts,
                [this](const std::vector<std::uint32_t>& nodes) { return beginners_of(nodes); }) {}

// The nodes arrive sorted and first nodes are made in spelling order, so the list comes out
// ascending and equal groups share one begun_ index. begun_ survives the dropping of sets, so the
// tags kept in begins_at_ stay valid.
std::uint32_t SpellingFinder::beginners_of(const std::vector<std::uint32_t>& nodes) {
  std::vector<std::uint32_t> spellings;
  for (auto node : nodes) {
    if (nodes_.spelling_begun_at[node] >= 0)
      spellings.push_back(static_cast<std::uint32_t>(nodes_.spelling_begun_at[node]));
  }
  if (spellings.empty())
    return 0;
  const auto [known, added] =
      begun_ids_.try_emplace(spellings, static_cast<std::uint32_t>(begun_.size()));
  if (added)
    begun_.push_back(std::move(spellings));
  return known->second;
}

void SpellingFinder::scan(std::string_view text) {
  // The extra slot, left at 0, lets a place equal to the text's length be asked about.
  begins_at_.assign(text.size() + 1, 0);
  // After reading text[at-1] backwards, the set holds the nodes from which some spelling's
  // remaining bytes match text from at-1 onwards; a first node among them means its spelling
  // starts at at-1.
  int set = backward_.set_of(nodes_.lasts);
  for (std::size_t at = text.size(); at > 0; --at) {
    set = backward_.step(set, static_cast<unsigned char>(text[at - 1]));
    begins_at_[at - 1] = backward_.tag(set);
  }
}

// text must be the text last scanned, and at must be at most its length. For example, with "ab"
// and "abc" both beginning at 0 of "abcx", the walk records 2 after "b" and 3 after "c"; then "x"
// empties the set and 3 is returned.
std::size_t SpellingFinder::longest_at(std::string_view text, std::size_t at) {
  const auto& beginners = begun_[begins_at_[at]];
  if (beginners.empty())
    return 0;
  std::vector<std::uint32_t> firsts;
  for (auto spelling : beginners)
    firsts.push_back(nodes_.firsts[spelling]);
  int set = forward_.set_of(std::move(firsts));
  std::size_t longest = 0;
  for (std::size_t end = at; end < text.size(); ++end) {
    set = forward_.step(set, static_cast<unsigned char>(text[end]));
    // An empty set means none of the begun spellings can go on, which bounds the walk by the
    // longest of them.
    if (forward_.empty(set))
      break;
    if (forward_.tag(set) != 0)
      longest = end + 1 - at;
  }
  return longest;
}

}  // namespace harvio::zoom
