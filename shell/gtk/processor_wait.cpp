#include "shell/gtk/processor_wait.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace shell::gtk {
namespace {

constexpr std::string_view kBlanks = " \t\n";

// The words of `text`, blank-separated.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return words;
    text.remove_prefix(start);
    const auto end = std::min(text.find_first_of(kBlanks), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

// A word of digits only.
template <typename Number>
std::optional<Number> number_in(std::string_view word) {
  Number value{};
  if (word.empty() || word.front() < '0' || word.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The whole of a small file under /proc, or nothing.
std::optional<std::string> read_small(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

// The waits of the process's threads go to `waits`, its children to
// `children`.
void read_process(pid_t pid, std::vector<ThreadWait>& waits, std::vector<pid_t>& children) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = ::opendir(task.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const auto thread = number_in<pid_t>(entry->d_name);
    if (!thread) continue;
    const std::string folder = task + entry->d_name;
    if (const auto text = read_small(folder + "/schedstat")) {
      if (const auto waited = schedstat_wait(*text)) waits.push_back({*thread, *waited});
    }
    // The main thread's children only, which halves the reads: WebKit starts
    // its processes from there. One started by another thread is missed, and
    // its waiting counts as silence.
    if (*thread != pid) continue;
    if (const auto text = read_small(folder + "/children")) {
      if (const auto ids = children_in(*text))
        children.insert(children.end(), ids->begin(), ids->end());
    }
  }
  ::closedir(dir);
}

void sort_by_thread(std::vector<ThreadWait>& waits) {
  std::sort(waits.begin(), waits.end(),
            [](const ThreadWait& a, const ThreadWait& b) { return a.thread < b.thread; });
}

}  // namespace

std::optional<std::uint64_t> schedstat_wait(std::string_view text) {
  const auto words = words_of(text);
  if (words.size() != 3) return std::nullopt;
  for (const auto word : words) {
    if (!number_in<std::uint64_t>(word)) return std::nullopt;
  }
  return number_in<std::uint64_t>(words[1]);
}

std::optional<std::vector<pid_t>> children_in(std::string_view text) {
  std::vector<pid_t> children;
  for (const auto word : words_of(text)) {
    const auto child = number_in<pid_t>(word);
    if (!child || *child <= 0) return std::nullopt;
    children.push_back(*child);
  }
  return children;
}

std::int64_t silence_counted_from(std::int64_t since, std::int64_t now,
                                  std::span<const ThreadWait> before,
                                  std::span<const ThreadWait> after) {
  std::uint64_t waited_ns = 0;
  auto earlier = before.begin();
  for (const ThreadWait& thread : after) {
    while (earlier != before.end() && earlier->thread < thread.thread) ++earlier;
    const std::uint64_t from =
        earlier != before.end() && earlier->thread == thread.thread ? earlier->waited_ns : 0;
    if (thread.waited_ns > from) waited_ns += thread.waited_ns - from;
  }
  if (since >= now) return since;
  // Whole microseconds, and no more than the silence so far.
  const std::uint64_t waited_us = waited_ns / 1000;
  const auto silent_us = static_cast<std::uint64_t>(now - since);
  return since + static_cast<std::int64_t>(std::min(waited_us, silent_us));
}

TreeWaits tree_waits(pid_t pid) {
  TreeWaits waits;
  std::vector<pid_t> children;
  read_process(pid, waits.own, children);
  // A bound on the walk: ids read at different moments could make a loop.
  for (std::size_t read = 0; !children.empty() && read < 64; ++read) {
    const pid_t next = children.back();
    children.pop_back();
    read_process(next, waits.started, children);
  }
  sort_by_thread(waits.own);
  sort_by_thread(waits.started);
  return waits;
}

}  // namespace shell::gtk
