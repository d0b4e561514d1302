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

const std::string& profiles_text() {
  static const std::string text = bench::profiles_fixture();
  return text;
}

const std::string& history_text() {
  static const std::string text = bench::history_fixture();
  return text;
}

void BM_ProfilesRead(benchmark::State& state) {
  const std::string& text = profiles_text();
  for (auto _ : state) {
    auto profiles = netcore::read_profile_list(text);
    if (!profiles) state.SkipWithError(profiles.error().message().c_str());
    benchmark::DoNotOptimize(profiles);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProfilesRead);

void BM_ProfilesNlohmannParse(benchmark::State& state) {
  const std::string& text = profiles_text();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProfilesNlohmannParse);

void BM_ProfilesWritePretty(benchmark::State& state) {
  const auto profiles = *netcore::read_profile_list(profiles_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = netcore::write_profile_list(profiles, netcore::json::Layout::pretty);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ProfilesWritePretty);

void BM_ProfilesNlohmannDump(benchmark::State& state) {
  const auto document = nlohmann::json::parse(profiles_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = document.dump(2);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ProfilesNlohmannDump);

void BM_HistoryRead(benchmark::State& state) {
  const std::string& text = history_text();
  for (auto _ : state) {
    auto entries = netcore::read_history(text);
    if (!entries) state.SkipWithError(entries.error().message().c_str());
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HistoryRead);

void BM_HistoryNlohmannParse(benchmark::State& state) {
  const std::string& text = history_text();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HistoryNlohmannParse);

void BM_HistoryWritePretty(benchmark::State& state) {
  const auto entries = *netcore::read_history(history_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = netcore::write_history(entries, netcore::json::Layout::pretty);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_HistoryWritePretty);

void BM_HistoryNlohmannDump(benchmark::State& state) {
  const auto document = nlohmann::json::parse(history_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = document.dump(2);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_HistoryNlohmannDump);

// The store's whole round: a save (temporary file, flush, rename, flush of
// the folder) and a load from disk.
void BM_StoreSaveAndLoadProfiles(benchmark::State& state) {
  const auto profiles = *netcore::read_profile_list(profiles_text());
  std::string pattern = (std::filesystem::temp_directory_path() / "brivola-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  for (auto _ : state) {
    if (!netcore::save_profiles(dir, profiles)) state.SkipWithError("save failed");
    auto loaded = netcore::load_profiles(dir);
    if (!loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSaveAndLoadProfiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
