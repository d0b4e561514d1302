// The stream to the page's program and the window's side of that program,
// against a peer of the test's own: the other end of a socket pair, and a
// child process standing in for the program (its own process group, as the
// real one has). Runs on a display (the page's socket needs one), inside the
// whole-program harness, and under AddressSanitizer in the sanitized build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/page_process.hpp"

// GTK and the libraries below it keep memory for good: leaks are not what
// this program looks for.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace shell::gtk {
namespace {

// Runs the loop until `done` holds or `limit` has passed; whether it held.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

struct Pair {
  Pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ours = ends[0];
    peer = ends[1];
  }
  ~Pair() {
    if (peer >= 0) ::close(peer);
  }
  int ours = -1;  // taken by the channel
  int peer = -1;
};

// Reads what is there on the peer's end, without waiting.
std::string drain(int fd) {
  std::string all;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(got));
  }
}

void put(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

std::vector<wire::Frame> frames_of(const std::string& bytes) {
  wire::FrameReader reader;
  reader.feed(bytes);
  std::vector<wire::Frame> frames;
  while (true) {
    auto next = reader.next();
    EXPECT_TRUE(next) << next.error();
    if (!next || !*next) return frames;
    frames.push_back(std::move(**next));
  }
}

struct Channel {
  explicit Channel(int fd, std::size_t max_frame = wire::kMaxFrameBytes)
      : channel(std::make_unique<PageChannel>(
            fd, [this](wire::Frame frame) { frames.push_back(std::move(frame)); },
            [this](const std::string& reason) { closed = reason; }, max_frame)) {}
  std::vector<wire::Frame> frames;
  std::optional<std::string> closed;
  std::unique_ptr<PageChannel> channel;
};

TEST(PageChannel, FramesCrossInOrderThroughPartialWritesAndDrainWhole) {
  Pair pair;
  // A small socket buffer: nearly every write is partial.
  const int small = 4096;
  ASSERT_EQ(::setsockopt(pair.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  Channel channel(pair.ours);
  const int count = 2000;
  for (int i = 0; i < count; ++i) {
    channel.channel->send(
        wire::RunScript{std::string(1000 + i % 700, static_cast<char>('a' + i % 26))});
  }
  EXPECT_GT(channel.channel->queued(), 0u);
  std::string got;
  ASSERT_TRUE(run_until([&] {
    got += drain(pair.peer);
    return channel.channel->queued() == 0;
  }));
  got += drain(pair.peer);
  const auto frames = frames_of(got);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto& script = std::get<wire::RunScript>(frames[i]).script;
    ASSERT_EQ(script, std::string(1000 + i % 700, static_cast<char>('a' + i % 26))) << i;
  }
  EXPECT_FALSE(channel.closed);
}

TEST(PageChannel, APeerThatDoesNotReadIsEndedAtTheBound) {
  Pair pair;
  Channel channel(pair.ours);
  const std::string script(100000, 'x');
  int sent = 0;
  while (channel.channel->open() && sent < 1000) {
    channel.channel->send(wire::RunScript{script});
    EXPECT_LE(channel.channel->queued(), PageChannel::kMaxQueuedBytes);
    ++sent;
  }
  EXPECT_FALSE(channel.channel->open());
  EXPECT_LT(sent, 1000);
  EXPECT_EQ(channel.channel->queued(), 0u);
  ASSERT_TRUE(run_until([&] { return channel.closed.has_value(); }));
  EXPECT_NE(channel.closed->find("the other side does not read"), std::string::npos)
      << *channel.closed;
}

TEST(PageChannel, AFrameOverTheLimitEndsTheStreamAndTheFramesBeforeTheEndCount) {
  {
    Pair pair;
    Channel channel(pair.ours, 1000);
    put(pair.peer,
        wire::encode(wire::Loaded{}) + wire::encode(wire::RunScript{std::string(2000, 'x')}));
    ASSERT_TRUE(run_until([&] { return channel.closed.has_value(); }));
    EXPECT_EQ(*channel.closed, "unreadable frame: a frame of 2005 bytes");
    EXPECT_EQ(channel.frames.size(), 1u);
  }
  {
    Pair pair;
    Channel channel(pair.ours);
    put(pair.peer, wire::encode(wire::Loaded{}) + wire::encode(wire::Committed{}));
    ::close(std::exchange(pair.peer, -1));
    ASSERT_TRUE(run_until([&] { return channel.closed.has_value(); }));
    EXPECT_EQ(*channel.closed, "the stream ended");
    EXPECT_EQ(channel.frames.size(), 2u);
  }
}

TEST(PageChannel, ACallbackMayDestroyItsChannel) {
  Pair pair;
  std::unique_ptr<PageChannel> channel;
  int seen = 0;
  channel = std::make_unique<PageChannel>(
      pair.ours,
      [&](wire::Frame) {
        ++seen;
        channel.reset();
      },
      [](const std::string&) {});
  put(pair.peer, wire::encode(wire::Loaded{}) + wire::encode(wire::Loaded{}));
  ASSERT_TRUE(run_until([&] { return channel == nullptr; }));
  run_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(seen, 1);
}

// The processor that the stand-ins kept waiting for one share with a busy
// loop of normal priority: the last this process may use.
int shared_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int last = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  }
  return last;
}

[[noreturn]] void spin() {
  // An empty loop without a side effect the compiler may drop.
  while (true) asm volatile("");
}

// Spins on the shared processor.
[[noreturn]] void hog() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(shared_processor(), &one);
  ::sched_setaffinity(0, sizeof one, &one);
  spin();
}

// Spins on the shared processor at the lowest priority: nearly all its time
// goes to waiting for it.
[[noreturn]] void spin_kept_waiting() {
  ::setpriority(PRIO_PROCESS, 0, 19);
  hog();
}

[[noreturn]] void wait_for_ever() {
  while (true) ::pause();
}

[[noreturn]] void stop_for_ever() {
  ::raise(SIGSTOP);
  wait_for_ever();
}

// Starts a process in this one's group that does `what`.
void start(void (*what)()) {
  if (::fork() == 0) what();
}

// What a peer does, its child standing for WebKit's web process.
[[noreturn]] void start_one_kept_waiting() {
  start(spin_kept_waiting);
  wait_for_ever();
}
[[noreturn]] void start_one_kept_waiting_and_spin_kept_waiting() {
  start(spin_kept_waiting);
  spin_kept_waiting();
}
[[noreturn]] void start_one_stopped_and_spin_kept_waiting() {
  start(stop_for_ever);
  spin_kept_waiting();
}

// A stand-in for the page's program: the leader of a process group of its
// own, which ends with the status written to `control`, or waits for a signal;
// or does what `life` says, what it starts in its group.
struct Child {
  explicit Child(void (*life)() = nullptr) {
    int control_pipe[2];
    EXPECT_EQ(::pipe2(control_pipe, O_CLOEXEC), 0);
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      // Holds no end of the test's streams: their ends are the test's to close.
      ::dup2(control_pipe[0], 0);
      ::close_range(3, ~0U, 0);
      if (life != nullptr) life();
      char status = 0;
      if (::read(0, &status, 1) == 1) ::_exit(status);
      while (true) ::pause();
    }
    ::setpgid(pid, pid);
    ::close(control_pipe[0]);
    control = control_pipe[1];
  }
  ~Child() {
    if (control >= 0) ::close(control);
    if (running()) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void exit_with(char status) const { ASSERT_EQ(::write(control, &status, 1), 1); }
  // Not ended, or ended and not reaped.
  bool running() const { return ::kill(pid, 0) == 0; }
  pid_t pid = 0;
  int control = -1;
};

class Host final : public PageHost {
 public:
  std::optional<ui::PageResponse> serve(std::string_view path) override {
    served.emplace_back(path);
    if (path != "/big") return std::nullopt;
    ui::PageResponse page;
    page.path = "/big";
    page.body.assign(300000, 'b');
    page.mime_type = "text/plain";
    return page;
  }
  void on_message(std::optional<std::string> text, std::string,
                  std::function<void(std::string reply)> reply) override {
    messages.push_back(text.value_or("(none)"));
    reply("re:" + text.value_or(""));
  }
  void on_document_committed() override {}
  void on_document_loaded() override { ++loaded; }
  void on_view_ended(const std::string& why) override { ended.push_back(why); }

  std::vector<std::string> served;
  std::vector<std::string> messages;
  std::vector<std::string> ended;
  int loaded = 0;
};

class PageProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    page_ = PageProcess::adopt(StartedWebView{.stream = pair_.ours, .pid = child_.pid},
                               PageViewSpec{"brivola", "brivola://localhost/", "", "brivola"});
    page_->attach(GTK_CONTAINER(container_), host_);
  }
  void TearDown() override {
    page_.reset();
    PageProcess::end_all(std::chrono::milliseconds(0));
    gtk_widget_destroy(container_);
  }
  // The frames the page has sent so far.
  std::vector<wire::Frame> sent() { return frames_of(received_ += drain(pair_.peer)); }
  bool sent_has(std::size_t kind) {
    received_ += drain(pair_.peer);
    for (const auto& frame : frames_of(received_)) {
      if (frame.index() == kind) return true;
    }
    return false;
  }

  Pair pair_;
  Child child_;
  Host host_;
  GtkWidget* container_ = nullptr;
  std::unique_ptr<PageProcess> page_;
  std::string received_;
};

TEST_F(PageProcessTest, AnswersWhatThePageAsksAndRefusesBadAccessibleIds) {
  put(pair_.peer, wire::encode(wire::Accessible{"x:y"}) + wire::encode(wire::Accessible{""}) +
                      wire::encode(wire::Serve{1, "/missing"}) +
                      wire::encode(wire::Message{2, "hola", "brivola://localhost/"}) +
                      wire::encode(wire::Loaded{}));
  ASSERT_TRUE(run_until([&] { return host_.loaded == 1; }));
  std::optional<std::string> answer;
  bool answered = false;
  page_->query("1 + 1", [&](std::optional<std::string> json) {
    answered = true;
    answer = std::move(json);
  });
  ASSERT_TRUE(run_until([&] { return sent_has(2); }));  // the Query
  std::uint64_t query_id = 0;
  for (const auto& frame : sent()) {
    if (const auto* query = std::get_if<wire::Query>(&frame)) query_id = query->id;
  }
  put(pair_.peer, wire::encode(wire::QueryResult{query_id, "2"}));
  ASSERT_TRUE(run_until([&] { return answered; }));
  EXPECT_EQ(answer, "2");
  EXPECT_EQ(host_.served, std::vector<std::string>{"/missing"});
  EXPECT_EQ(host_.messages, std::vector<std::string>{"hola"});
  bool replied = false;
  for (const auto& frame : sent()) {
    if (const auto* reply = std::get_if<wire::Reply>(&frame)) replied = reply->text == "re:hola";
  }
  EXPECT_TRUE(replied);
  EXPECT_TRUE(host_.ended.empty());
}

TEST_F(PageProcessTest, TellsHowTheProgramEnded) {
  child_.exit_with(wire::kWebProcessEndedStatus);
  ASSERT_TRUE(run_until([&] { return !host_.ended.empty(); }));
  EXPECT_EQ(host_.ended, std::vector<std::string>{"exit status 3: its web process ended"});
  EXPECT_FALSE(child_.running());
}

TEST_F(PageProcessTest, AProgramKilledIsToldWithItsSignal) {
  ::kill(child_.pid, SIGKILL);
  ASSERT_TRUE(run_until([&] { return !host_.ended.empty(); }));
  EXPECT_EQ(host_.ended, std::vector<std::string>{"killed by SIGKILL"});
}

TEST_F(PageProcessTest, AProgramThatDoesNotReadIsKilledOnceTheBoundIsPassed) {
  // Asks for a large file again and again and never reads.
  std::string asks;
  for (std::uint64_t id = 1; id <= 40; ++id) asks += wire::encode(wire::Serve{id, "/big"});
  put(pair_.peer, asks);
  ASSERT_TRUE(run_until([&] { return !host_.ended.empty(); },
                        PageProcess::kEndLimit + std::chrono::seconds(5)));
  EXPECT_EQ(host_.ended, std::vector<std::string>{"killed by SIGKILL"});
  EXPECT_LT(host_.served.size(), 40u);
}

TEST_F(PageProcessTest, AProgramLetGoThatDoesNotEndIsKilledStoppedOrNot) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    Child other;
    Pair other_pair;
    auto page = PageProcess::adopt(StartedWebView{.stream = other_pair.ours, .pid = other.pid},
                                   PageViewSpec{});
    if (stopped) ::kill(other.pid, SIGSTOP);
    page.reset();
    page_.reset();
    bool ended = false;
    PageProcess::when_all_ended([&] { ended = true; });
    ASSERT_TRUE(run_until([&] { return ended; }, PageProcess::kEndLimit + std::chrono::seconds(5)));
    EXPECT_FALSE(other.running());
    EXPECT_FALSE(child_.running());
  }
}

TEST(PageProcess, APageThatSaysTooMuchBeforeItIsShownIsKilled) {
  Pair pair;
  Child child;
  auto page =
      PageProcess::adopt(StartedWebView{.stream = pair.ours, .pid = child.pid}, PageViewSpec{});
  std::string frames;
  for (std::size_t i = 0; i <= PageProcess::kMaxEarlyFrames; ++i)
    frames += wire::encode(wire::Loaded{});
  put(pair.peer, frames);
  ASSERT_TRUE(run_until([&] { return !child.running(); },
                        PageProcess::kEndLimit + std::chrono::seconds(5)));
  page.reset();
  PageProcess::end_all(std::chrono::milliseconds(0));
}

// Pages side by side, each with its own peer that answers the checks, or
// not, as its row says, for a little longer than a stuck page is given. The
// peer that does not answer is one that waits (as stopped), or that spins
// kept waiting for a processor by a busy loop beside it, or whose own child
// (as WebKit's web process) does either.
TEST(PageProcessWatch,
     APageThatStopsAnsweringWhileShownIsKilledAndOneMerelyStartingOrKeptWaitingIsNot) {
  struct Row {
    const char* what;
    bool watched;
    bool loaded;
    bool program_answers;
    bool web_process_answers;
    const char* ended;         // the start of what the host hears, or null
    void (*life)() = nullptr;  // the peer's, when not waiting
  };
  const Row rows[] = {
      {"both answer", true, true, true, true, nullptr},
      {"the program stopped", true, true, false, false, "killed by SIGKILL: it stopped answering"},
      {"its web process stopped", true, true, true, false,
       "killed by SIGKILL: its web process stopped answering"},
      {"the web process still loads the page", true, false, true, false, nullptr},
      {"the program has not yet said anything", true, false, false, false, nullptr},
      {"hidden: not watched", false, true, false, false, nullptr},
      {"the program and its web process are kept waiting for a processor", true, true, false, false,
       nullptr, start_one_kept_waiting_and_spin_kept_waiting},
      {"the web process is kept waiting for a processor", true, true, true, false, nullptr,
       start_one_kept_waiting},
      {"the web process stopped while the program is kept waiting", true, true, true, false,
       "killed by SIGKILL: its web process stopped answering",
       start_one_stopped_and_spin_kept_waiting},
  };
  const Child busy(hog);
  struct Peer {
    explicit Peer(void (*life)()) : child(life) {}
    Pair pair;
    Child child;
    Host host;
    GtkWidget* container = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::unique_ptr<PageProcess> page;
    wire::FrameReader reader;
    ~Peer() {
      page.reset();
      gtk_widget_destroy(container);
    }
  };
  std::vector<std::unique_ptr<Peer>> peers;
  for (const Row& row : rows) {
    auto& peer = *peers.emplace_back(std::make_unique<Peer>(row.life));
    peer.page = PageProcess::adopt(StartedWebView{.stream = peer.pair.ours, .pid = peer.child.pid},
                                   PageViewSpec{"brivola", "brivola://localhost/", "", "brivola"});
    peer.page->attach(GTK_CONTAINER(peer.container), peer.host);
    if (row.loaded) put(peer.pair.peer, wire::encode(wire::Loaded{}));
    peer.page->watch(row.watched);
  }
  // A page killed meanwhile has closed its end: the answer goes nowhere.
  const auto say = [](int fd, const wire::Frame& frame) {
    const std::string bytes = wire::encode(frame);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  };
  const auto answer = [&] {
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = *peers[i];
      peer.reader.feed(drain(peer.pair.peer));
      while (auto next = peer.reader.next()) {
        if (!*next) break;
        if (const auto* ping = std::get_if<wire::Ping>(&**next); ping && rows[i].program_answers) {
          say(peer.pair.peer, wire::Pong{ping->id});
        }
        if (const auto* query = std::get_if<wire::Query>(&**next);
            query && rows[i].web_process_answers) {
          say(peer.pair.peer, wire::QueryResult{query->id, "0"});
        }
      }
    }
    return false;
  };
  run_until(answer, PageProcess::kAnswerLimit + std::chrono::milliseconds(2500));
  for (std::size_t i = 0; i < peers.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const auto& ended = peers[i]->host.ended;
    if (rows[i].ended == nullptr) {
      EXPECT_TRUE(ended.empty()) << ended.front();
      EXPECT_TRUE(peers[i]->child.running());
      continue;
    }
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended.front().starts_with(rows[i].ended)) << ended.front();
    EXPECT_FALSE(peers[i]->child.running());
  }
  peers.clear();
  PageProcess::end_all(std::chrono::milliseconds(0));
}

TEST_F(PageProcessTest, TheEndOfTheApplicationKillsWhatIsLeft) {
  page_.reset();
  PageProcess::end_all(std::chrono::milliseconds(100));
  EXPECT_FALSE(child_.running());
}

}  // namespace
}  // namespace shell::gtk

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  shell::gtk::mark_main_thread();
  return RUN_ALL_TESTS();
}
