// The benchmark's data files, made in code: a profiles.json of 1,000 profiles
// and a history.json of 500 entries, in the pretty layout of the store.
#pragma once

#include <string>

namespace bench {

std::string profiles_fixture(int count = 1000);
std::string history_fixture(int count = 500);

}  // namespace bench
