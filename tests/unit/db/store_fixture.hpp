#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/connection.hpp"
#include "db/statement.hpp"
#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::db {

// A fresh data folder with an initialised database and an open connection.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.set_download_dir("$HOME/Downloads");
    auto db = init_db();
    ASSERT_TRUE(db) << db.error();
    db_.emplace(std::move(*db));
  }

  Connection& db() { return *db_; }

  // Runs SQL that a test uses to shape the file by hand.
  void sql(const std::string& text) {
    auto done = execute(db(), text);
    ASSERT_TRUE(done) << text << ": " << done.error();
  }

  test::TempDataDir dir_;
  std::optional<Connection> db_;
};

using test::error_of;

}  // namespace harvio::db
