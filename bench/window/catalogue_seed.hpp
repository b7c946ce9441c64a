#pragma once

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

}  // namespace harvio::bench
