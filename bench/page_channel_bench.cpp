// The stream to the page's program draining a full queue (8 MB at most) into
// a socket that takes a few kilobytes at a time, as a page that reads slowly
// does: the processor time grows with what waits, not with its square.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "shell/gtk/page_channel.hpp"

namespace {

void BM_PageChannelDrain(benchmark::State& state) {
  const auto frames = static_cast<int>(state.range(0));
  const std::string script(200000, 'x');
  for (auto _ : state) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      state.SkipWithError("no socket pair");
      return;
    }
    const int small = 4096;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    {
      shell::gtk::PageChannel channel(
          ends[0], [](shell::wire::Frame) {}, [](const std::string&) {});
      for (int i = 0; i < frames; ++i) channel.send(shell::wire::RunScript{script});
      char buffer[4096];
      while (channel.queued() > 0) {
        [[maybe_unused]] const auto got = ::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT);
        g_main_context_iteration(nullptr, FALSE);
      }
    }
    ::close(ends[1]);
  }
  state.SetBytesProcessed(state.iterations() * frames * static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_PageChannelDrain)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
