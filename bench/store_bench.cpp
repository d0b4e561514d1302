// Reading and writing the data files: profiles.json of 1,000 profiles and
// history.json of 500 entries, with nlohmann::json's DOM parse and pretty dump
// of the same text beside them as the yardstick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "bench/fixtures.hpp"
#include "netcore/history.hpp"
#include "netcore/profile.hpp"
#include "netcore/store.hpp"

namespace {

// The function-local static builds the fixture text once, on first call, so its generation stays
// out of every timed loop that shares it.
const std::string& profiles_text() {
  static const std::string text = bench::profiles_fixture();
  return text;
}

// Built once, like the profiles text, and shared by the history benchmarks.
const std::string& history_text() {
  static const std::string text = bench::history_fixture();
  return text;
}

// Each file is read and written by our reader and writer, and parsed and
// dumped by nlohmann::json, so the figures stand side by side.
template <class ReadFn>
void BM_Read(benchmark::State& state, const std::string& (*text_of)(), ReadFn read) {
  const std::string& text = text_of();
  for (auto _ : state) {
    auto records = read(text);
    // After a failed read the library ends the loop at its next check and reports the error
    // instead of timings.
    if (!records) state.SkipWithError(records.error().message().c_str());
    benchmark::DoNotOptimize(records);
  }
  // Throughput is measured against the input text. For example, 1,000 iterations over a
  // 300,000-byte file count 300,000,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state, const std::string& (*text_of)()) {
  const std::string& text = text_of();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class ReadFn, class WriteFn>
void BM_WritePretty(benchmark::State& state, const std::string& (*text_of)(), ReadFn read,
                    WriteFn write) {
  // Records are read once outside the loop, so only writing is timed. The dereference takes for
  // granted that the fixture reads without error.
  const auto records = *read(text_of());
  // Bytes are summed from each written text, so the rate reflects each writer's own output length
  // rather than the input's.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write(records, netcore::json::Layout::pretty);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_NlohmannDump(benchmark::State& state, const std::string& (*text_of)()) {
  // Parsed once up front, so only the dump is timed.
  const auto document = nlohmann::json::parse(text_of());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // An indent of two is the pretty form that the pretty layout is set beside.
    std::string text = document.dump(2);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Each lambda gives its reader or writer a single callable type to pass as ReadFn or WriteFn.
const auto read_profiles = [](std::string_view text) { return netcore::read_profile_list(text); };
const auto write_profiles = [](const std::vector<netcore::Profile>& p, netcore::json::Layout l) {
  return netcore::write_profile_list(p, l);
};
const auto read_entries = [](std::string_view text) { return netcore::read_history(text); };
const auto write_entries = [](const std::vector<netcore::HistoryEntry>& e,
                              netcore::json::Layout l) { return netcore::write_history(e, l); };

// Each capture registers a benchmark named after the function and the label, for example
// BM_Read/Profiles, and passes the rest as its extra arguments.
BENCHMARK_CAPTURE(BM_Read, Profiles, profiles_text, read_profiles);
BENCHMARK_CAPTURE(BM_NlohmannParse, Profiles, profiles_text);
BENCHMARK_CAPTURE(BM_WritePretty, Profiles, profiles_text, read_profiles, write_profiles);
BENCHMARK_CAPTURE(BM_NlohmannDump, Profiles, profiles_text);
BENCHMARK_CAPTURE(BM_Read, History, history_text, read_entries);
BENCHMARK_CAPTURE(BM_NlohmannParse, History, history_text);
BENCHMARK_CAPTURE(BM_WritePretty, History, history_text, read_entries, write_entries);
BENCHMARK_CAPTURE(BM_NlohmannDump, History, history_text);

// The store's whole round: a save (temporary file, flush, rename, flush of
// the folder) and a load from disk.
void BM_StoreSaveAndLoadProfiles(benchmark::State& state) {
  const auto profiles = *netcore::read_profile_list(profiles_text());
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer, and
  // the path is read back only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "brivola-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  for (auto _ : state) {
    // Each iteration saves over the same folder, so every load reads what the save just wrote.
    if (!netcore::save_profiles(dir, profiles)) state.SkipWithError("save failed");
    auto loaded = netcore::load_profiles(dir);
    if (!loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  // Removes the folder and the saved files; it is skipped when the folder was never made.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSaveAndLoadProfiles)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses the library's flags and runs every registered benchmark.
BENCHMARK_MAIN();
