#pragma once

#include <cstdint>
#include <string>

#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::bench {

// Fills the catalogue of the data folder the environment names (XDG_DATA_HOME)
// with `rows` recordings of mixed status and type and a month of
// synchronisation history, and turns the scheduler off, as a user with a large
// account would have it before the window opens.
Status seed_catalogue(int rows);

// Recording number `i` of the seeded catalogue.
db::Recording seeded_recording(int i);

// The size in bytes of bulk file `k` (2 to 8 KB); the bench's file server
// serves the same sizes.
std::int64_t bulk_file_size(int k);

// Readies the seeded catalogue for a bulk download: every row already there
// becomes completed, `files` failed rows are added whose addresses are
// FILE_BASE/file/K, an account is stored, and downloads go to `folder`, at
// most four at a time, each named by its id.
Status seed_bulk_download(int files, const std::string& file_base, const std::string& folder);

}  // namespace harvio::bench
