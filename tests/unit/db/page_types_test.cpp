// The page's TypeScript types of the records name the fields of the column
// tables, in their order, with the types their JSON forms have; the words of
// the status unions are the back end's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/records.hpp"

namespace harvio::db {
namespace {

// "name: type" for each member of an interface, in its order.
using Members = std::vector<std::string>;

struct PageTypes {
  std::map<std::string, Members, std::less<>> interfaces;
  std::map<std::string, std::vector<std::string>, std::less<>> word_unions;
};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The words of "'a' | 'b' | 'c'".
std::vector<std::string> union_words(std::string_view alternatives) {
  std::vector<std::string> words;
  for (auto quote = alternatives.find('\''); quote != std::string_view::npos;) {
    const auto end = alternatives.find('\'', quote + 1);
    words.emplace_back(alternatives.substr(quote + 1, end - quote - 1));
    quote = alternatives.find('\'', end + 1);
  }
  return words;
}

// Reads the interfaces and the unions of string literals from the page's
// types file, as Prettier lays it out: one member a line.
PageTypes read_page_types() {
  std::ifstream file(HARVIO_PAGE_TYPES);
  EXPECT_TRUE(file) << HARVIO_PAGE_TYPES;
  PageTypes types;
  Members* open_interface = nullptr;
  for (std::string line; std::getline(file, line);) {
    const std::string_view text = line;
    if (text.starts_with("export interface ")) {
      const auto name = text.substr(17, text.find(' ', 17) - 17);
      open_interface = &types.interfaces[std::string(name)];
    } else if (text == "}") {
      open_interface = nullptr;
    } else if (open_interface && !trimmed(text).starts_with("//")) {
      open_interface->push_back(trimmed(text));
    } else if (text.starts_with("export type ") && text.contains(" = '")) {
      const auto name = text.substr(12, text.find(' ', 12) - 12);
      types.word_unions[std::string(name)] = union_words(text.substr(text.find(" = ")));
    }
  }
  return types;
}

// The page's type of a member: a text may be a union of words.
std::string page_type(const PageTypes& types, std::string_view declared) {
  return types.word_unions.contains(declared) ? "string" : std::string(declared);
}

template <class Record, std::size_t N>
Members table_members(const std::array<Column<Record>, N>& columns) {
  Members members;
  for (const Column<Record>& c : columns) {
    const std::string type = c.sql_type == "TEXT" ? "string" : "number";
    members.push_back(std::string(c.name) + ": " + type + (c.optional ? " | null" : ""));
  }
  return members;
}

Members page_members(const PageTypes& types, std::string_view interface) {
  const auto found = types.interfaces.find(interface);
  if (found == types.interfaces.end())
    return {};
  Members members;
  for (const std::string& member : found->second) {
    const auto colon = member.find(": ");
    members.push_back(member.substr(0, colon + 2) +
                      page_type(types, std::string_view(member).substr(colon + 2)));
  }
  return members;
}

std::vector<std::string> words_of(std::span<const std::string_view> words) {
  return {words.begin(), words.end()};
}

TEST(PageTypes, NameTheTablesFieldsInTheirOrder) {
  const PageTypes types = read_page_types();
  EXPECT_EQ(page_members(types, "Settings"), table_members(settings_columns));
  EXPECT_EQ(page_members(types, "Recording"), table_members(recording_columns));
  EXPECT_EQ(page_members(types, "SyncHistory"), table_members(history_columns));
  EXPECT_EQ(page_members(types, "AppLog"), table_members(log_columns));
  EXPECT_EQ(page_members(types, "DashboardStats"), table_members(stats_columns));
}

TEST(PageTypes, StatusUnionsHoldTheBackEndsWords) {
  const PageTypes types = read_page_types();
  EXPECT_EQ(types.word_unions.at("DownloadStatus"), words_of(status_word::all));
  EXPECT_EQ(types.word_unions.at("SyncStatus"), words_of(sync_status_word::all));
  const Members recording = types.interfaces.at("Recording");
  EXPECT_NE(std::ranges::find(recording, "download_status: DownloadStatus"), recording.end());
  const Members history = types.interfaces.at("SyncHistory");
  EXPECT_NE(std::ranges::find(history, "status: SyncStatus"), history.end());
}

}  // namespace
}  // namespace harvio::db
