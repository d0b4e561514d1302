/*
 * Tests the bridge in layers. The free functions are tested for message parsing, reply encoding,
 * event names and the script. Bridge::handle is driven through a helper that records the single
 * reply. The dialog commands are driven end to end through a fake application, whose fake dialogs
 * record each request and are closed on demand in opening order. Each fixture builds its own
 * application: BridgeTest creates it lazily, and DialogBridgeTest creates and starts it with or
 * without the dialog plugin.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.hpp"
#include "ui/context/capabilities.hpp"

namespace shell {
namespace {

using netcore::json::Array;
using netcore::json::Object;
using netcore::json::Value;

TEST(PageMessage, ReadsCommandAndArguments) {
  auto message = parse_page_message(R"({"cmd":"delete_profile","args":{"id":"x"}})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "delete_profile");
  EXPECT_EQ(message->args, Value(Object{{"id", Value("x")}}));

  // With no "args" member the call still gets an empty object.
  auto bare = parse_page_message(R"({"cmd":"get_status"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, Value(Object{}));
}

TEST(PageMessage, RefusesWhatIsNoCall) {
  // In order, these are empty text, a non-object, a missing "cmd", a non-string "cmd" and
  // truncated JSON.
  for (const char* text : {"", "[]", "{\"args\":{}}", "{\"cmd\":3}", "{\"cmd\":\"x\""}) {
    EXPECT_FALSE(parse_page_message(text)) << text;
  }
}

TEST(Reply, EncodesValueOrErrorText) {
  EXPECT_EQ(encode_reply(Reply{true, "[1,2]"}), R"({"ok":[1,2]})");
  EXPECT_EQ(encode_reply(Reply{true, "null"}), R"({"ok":null})");
  // The quote and the newline must come back escaped inside the JSON string.
  EXPECT_EQ(encode_reply(Reply{false, "perfil \"x\"\n"}), R"({"err":"perfil \"x\"\n"})");
}

TEST(EventName, AllowsOnlyItsCharacters) {
  for (const char* name : {"apply-finished", "ssid-changed", "a/b:c_d", "X9"}) {
    EXPECT_TRUE(is_event_name_valid(name)) << name;
  }
  // "ñ" fails because its bytes are not ASCII, and the space, dot and quote fail as characters
  // outside the allowed set.
  for (const char* name : {"", "a b", "a.b", "ñ", "a\"b"})
    EXPECT_FALSE(is_event_name_valid(name)) << name;
}

TEST(BridgeScript, DefinesThePageApiOnce) {
  const std::string_view script = bridge_script();
  EXPECT_NE(script.find("__BRIVOLA__"), std::string_view::npos);
  EXPECT_NE(script.find("messageHandlers.brivola"), std::string_view::npos);
}

class BridgeTest : public ::testing::Test {
 protected:
  struct Answer {
    std::optional<Reply> reply;
  };

  // Commands answered at once fill answer.reply before handle returns. A reply left empty means
  // the command is still pending.
  Answer call(Bridge& bridge, std::string command, Value args, bool local = true) {
    Answer answer;
    Responder responder([&answer](Reply r) { answer.reply = std::move(r); });
    bridge.handle(PageMessage{std::move(command), std::move(args)}, local, std::move(responder),
                  dispatcher, app());
    return answer;
  }

  fake::FakeApp& app() {
    // The fake application is built on first use and then kept for the rest of the test.
    if (!app_)
      app_ = std::make_unique<fake::FakeApp>(Builder{}, ui::Context{}, std::vector<std::string>{});
    return *app_;
  }

  // These tests rely on this table letting window "main" use the event commands and
  // "plugin:app|version", but not "plugin:notification|notify" and nothing for window "other".
  ui::CapabilityTable capabilities = ui::capability_table();
  InvokeHandler dispatcher;
  std::unique_ptr<fake::FakeApp> app_;
};

TEST_F(BridgeTest, ListenUnlistenAndEventScripts) {
  Bridge bridge(capabilities, "main");
  auto first = call(bridge, "plugin:event|listen",
                    Object{{"event", Value("apply-started")},
                           {"target", Value(Object{{"kind", Value("Any")}})},
                           {"handler", Value(std::uint64_t{7})}});
  // On failure, the reply text or "no answer" is printed.
  ASSERT_TRUE(first.reply && first.reply->ok) << (first.reply ? first.reply->body : "no answer");
  auto second =
      call(bridge, "plugin:event|listen",
           Object{{"event", Value("apply-started")}, {"handler", Value(std::uint64_t{8})}});
  ASSERT_TRUE(second.reply && second.reply->ok);
  // Two listeners on the same event must get different ids.
  EXPECT_NE(first.reply->body, second.reply->body);

  const std::string script = bridge.event_script("apply-started", R"("id-1")");
  // The first listener's exact statement is checked, with its id taken from the listen reply.
  EXPECT_NE(script.find(R"(runCallback(7,{"event":"apply-started","id":)" + first.reply->body +
                        R"(,"payload":"id-1"})"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("runCallback(8,"), std::string::npos);
  // An event nobody listens to yields an empty script.
  EXPECT_EQ(bridge.event_script("apply-finished", "null"), "");

  // The listen reply body is the id as decimal text.
  const auto id = std::stoull(first.reply->body);
  auto removed =
      call(bridge, "plugin:event|unlisten",
           Object{{"event", Value("apply-started")}, {"eventId", Value(std::uint64_t{id})}});
  ASSERT_TRUE(removed.reply && removed.reply->ok);
  EXPECT_EQ(removed.reply->body, "null");
  // After unlisten, handler 7 is no longer called for the event.
  EXPECT_EQ(bridge.event_script("apply-started", "1").find("runCallback(7,"), std::string::npos);

  bridge.forget_listeners();
  // forget_listeners leaves no listener for any event.
  EXPECT_EQ(bridge.event_script("apply-started", "1"), "");
}

TEST_F(BridgeTest, RejectsBadListenArguments) {
  Bridge bridge(capabilities, "main");
  const struct {
    Value args;
    const char* text;
  } cases[] = {
      {Object{{"handler", Value(std::uint64_t{1})}},
       "invalid args `event` for command `plugin:event|listen`: expected a string"},
      {Object{{"event", Value("a b")}, {"handler", Value(std::uint64_t{1})}},
       "invalid args `event` for command `plugin:event|listen`: only alphanumeric, '-', '/', ':', "
       "'_' permitted for event names"},
      {Object{{"event", Value("x")}, {"handler", Value("1")}},
       "invalid args `handler` for command `plugin:event|listen`: expected a callback id"},
      {Object{{"event", Value("x")}, {"handler", Value(std::int64_t{-1})}},
       "invalid args `handler` for command `plugin:event|listen`: expected a callback id"},
  };
  for (const auto& c : cases) {
    auto answer = call(bridge, "plugin:event|listen", c.args);
    ASSERT_TRUE(answer.reply);
    EXPECT_FALSE(answer.reply->ok);
    EXPECT_EQ(answer.reply->body, c.text);
  }
}

TEST_F(BridgeTest, ChecksPluginCommandsAgainstTheCapabilities) {
  Bridge main(capabilities, "main");
  // The capability check comes before any lookup, so a refused plugin command says "not allowed".
  auto refused = call(main, "plugin:notification|notify", Object{});
  ASSERT_TRUE(refused.reply);
  EXPECT_FALSE(refused.reply->ok);
  EXPECT_NE(refused.reply->body.find("not allowed"), std::string::npos);

  // Allowed but served by no plugin of this build.
  auto unserved = call(main, "plugin:app|version", Object{});
  ASSERT_TRUE(unserved.reply);
  EXPECT_EQ(unserved.reply->body, "command plugin:app|version not found");

  Bridge other(capabilities, "other");
  // The same listen that succeeds on "main" is refused on a window the table does not list.
  auto elsewhere = call(other, "plugin:event|listen",
                        Object{{"event", Value("x")}, {"handler", Value(std::uint64_t{1})}});
  ASSERT_TRUE(elsewhere.reply);
  EXPECT_FALSE(elsewhere.reply->ok);
}

TEST_F(BridgeTest, HandsProgramCommandsToTheDispatcher) {
  Bridge bridge(capabilities, "main");
  std::optional<Responder> later;
  // The dispatcher answers "get_status" at once, keeps the responder for "apply_profile" and
  // declines everything else.
  dispatcher = [&](Invoke& call, AppHandle&) {
    if (call.command == "get_status") {
      call.responder.resolve(R"({"ok":1})");
      return true;
    }
    if (call.command == "apply_profile") {
      later = call.responder;  // answered by a job, after the dispatcher returned
      return true;
    }
    return false;
  };
  auto quick = call(bridge, "get_status", Object{});
  ASSERT_TRUE(quick.reply && quick.reply->ok);

  // Command names are compared case-sensitively, so this one falls through to "not found".
  auto unknown = call(bridge, "Get_status", Object{});
  ASSERT_TRUE(unknown.reply);
  EXPECT_EQ(unknown.reply->body, "command Get_status not found");

  auto slow = call(bridge, "apply_profile", Object{});
  // No reply yet: the dispatcher kept the responder without answering.
  EXPECT_FALSE(slow.reply);
  later->resolve("null");
  ASSERT_TRUE(slow.reply && slow.reply->ok);

  // A non-local page is refused even for a command the dispatcher serves.
  auto remote = call(bridge, "get_status", Object{}, /*local=*/false);
  ASSERT_TRUE(remote.reply);
  EXPECT_FALSE(remote.reply->ok);
}

class DialogBridgeTest : public ::testing::Test {
 protected:
  // The default argument gives the usual fixture. DialogWithoutPluginTest passes false to build
  // the application without the dialog plugin.
  explicit DialogBridgeTest(bool with_plugin = true) {
    if (with_plugin) builder.plugin(DialogPlugin{});
    ui::Context context;
    context.config.windows = {ui::main_window_options()};
    context.capabilities = ui::capability_table();
    app = std::make_unique<fake::FakeApp>(std::move(builder), std::move(context),
                                          std::vector<std::string>{});
    EXPECT_TRUE(app->start());
  }

  static Value filters() {
    return Array{
        Object{{"name", Value("Brivola")}, {"extensions", Value(Array{Value("brivola")})}}};
  }

  Builder builder;
  std::unique_ptr<fake::FakeApp> app;
};

TEST_F(DialogBridgeTest, SaveAnswersThePathWhenTheDialogCloses) {
  auto call = app->invoke("plugin:dialog|save", Object{{"defaultPath", Value("perfiles.brivola")},
                                                       {"filters", filters()}});
  // The call stays pending until close_next closes the recorded dialog.
  EXPECT_FALSE(call.answered());  // the dialog is open; nothing waits for it
  const auto requests = app->fake_dialogs().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].window_label, "main");
  ASSERT_TRUE(requests[0].save);
  EXPECT_EQ(*requests[0].save,
            (SaveDialogOptions{"perfiles.brivola", {FileFilter{"Brivola", {"brivola"}}}}));

  // The quotes in the chosen path must be escaped in the reply JSON.
  ASSERT_TRUE(app->fake_dialogs().close_next(DialogChoice{{"/home/u/perfiles \"1\".brivola"}}));
  ASSERT_TRUE(call.answered());
  EXPECT_EQ(**call.reply, (Reply{true, R"("/home/u/perfiles \"1\".brivola")"}));

  auto cancelled = app->invoke("plugin:dialog|save", Object{});
  // An empty args object gives the default save options.
  EXPECT_EQ(*app->fake_dialogs().requests().back().save, SaveDialogOptions{});
  // An empty choice means the dialog was cancelled, which answers null.
  app->fake_dialogs().close_next(DialogChoice{});
  EXPECT_EQ(**cancelled.reply, (Reply{true, "null"}));
}

TEST_F(DialogBridgeTest, OpenAnswersOnePathOrAList) {
  auto one = app->invoke("plugin:dialog|open", Object{{"filters", filters()}});
  auto several = app->invoke("plugin:dialog|open", Object{{"multiple", Value(true)}});
  // A null "multiple" takes the default, one file.
  auto none = app->invoke("plugin:dialog|open", Object{{"multiple", Value(nullptr)}});
  const auto requests = app->fake_dialogs().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(*requests[0].open, (OpenDialogOptions{false, {FileFilter{"Brivola", {"brivola"}}}}));
  EXPECT_EQ(*requests[1].open, (OpenDialogOptions{true, {}}));

  // Dialogs close in the order they were opened, so each choice goes to the call that opened it.
  app->fake_dialogs().close_next(DialogChoice{{"/a.brivola"}});
  app->fake_dialogs().close_next(DialogChoice{{"/a", "/b"}});
  app->fake_dialogs().close_next(DialogChoice{});
  EXPECT_EQ(**one.reply, (Reply{true, R"("/a.brivola")"}));
  EXPECT_EQ(**several.reply, (Reply{true, R"(["/a","/b"])"}));
  EXPECT_EQ(**none.reply, (Reply{true, "null"}));
}

TEST_F(DialogBridgeTest, FailuresOfTheDialogReachThePage) {
  auto failed = app->invoke("plugin:dialog|open", Object{});
  // The dialog's own error text reaches the page unchanged.
  app->fake_dialogs().close_next(shell_error("no display"));
  EXPECT_EQ(**failed.reply, (Reply{false, "no display"}));

  auto odd = app->invoke("plugin:dialog|save", Object{});
  // A path with a byte that is not valid UTF-8 turns a chosen file into a rejection.
  app->fake_dialogs().close_next(DialogChoice{{"/tmp/\xff.brivola"}});
  EXPECT_EQ(**odd.reply, (Reply{false, "the chosen path is not valid UTF-8"}));
}

TEST_F(DialogBridgeTest, RefusesArgumentsItCannotRead) {
  const struct {
    const char* command;
    Value args;
    const char* key;
  } cases[] = {
      {"plugin:dialog|save", Object{{"defaultPath", Value(std::uint64_t{3})}}, "defaultPath"},
      {"plugin:dialog|save", Object{{"filters", Value("brivola")}}, "filters"},
      {"plugin:dialog|save", Object{{"filters", Value(Array{Value("brivola")})}}, "filters"},
      {"plugin:dialog|open",
       Object{
           {"filters", Value(Array{Object{{"name", Value("B")}, {"extensions", Value(Array{})}}})}},
       "filters"},
      {"plugin:dialog|open",
       Object{{"filters", Value(Array{Object{{"name", Value("B")},
                                             {"extensions", Value(Array{Value("a/b")})}}})}},
       "filters"},
      {"plugin:dialog|open",
       Object{{"filters", Value(Array{Object{{"name", Value("B")},
                                             {"extensions", Value(Array{Value("b*")})}}})}},
       "filters"},
      {"plugin:dialog|open", Object{{"multiple", Value("yes")}}, "multiple"},
  };
  for (const auto& c : cases) {
    auto call = app->invoke(c.command, c.args);
    ASSERT_TRUE(call.answered()) << c.command << " " << c.key;
    EXPECT_FALSE((*call.reply)->ok);
    EXPECT_TRUE((*call.reply)
                    ->body.starts_with(std::string("invalid args `") + c.key + "` for command `" +
                                       c.command + "`"))
        << (*call.reply)->body;
  }
  // Unreadable arguments are refused before any dialog opens.
  EXPECT_TRUE(app->fake_dialogs().requests().empty());
}

class DialogWithoutPluginTest : public DialogBridgeTest {
 protected:
  DialogWithoutPluginTest() : DialogBridgeTest(false) {}
};

TEST_F(DialogWithoutPluginTest, AnswersThatThePluginIsMissing) {
  auto call = app->invoke("plugin:dialog|open", Object{});
  ASSERT_TRUE(call.answered());
  EXPECT_EQ(**call.reply, (Reply{false, "the dialog plugin is not installed"}));
}

}  // namespace
}  // namespace shell
