/*
 * Checks the Responder's once-only answer: a second answer or the destructor after an answer sends
 * nothing more, a call dropped unanswered is rejected, and concurrent answers send one reply. Also
 * pins the exact rejection texts.
 */
#include "shell/invoke.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace shell {
namespace {

TEST(Responder, AnswersOnceWhateverHappens) {
  std::vector<Reply> sent;
  {
    Responder responder([&](Reply r) { sent.push_back(std::move(r)); });
    Responder copy = responder;
    EXPECT_FALSE(responder.answered());
    // The copy's answer is the one sent; the reject below and the destructor at the end of the
    // block each find the call already done.
    copy.resolve("[1]");
    responder.reject("late");
    EXPECT_TRUE(responder.answered());
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ok);
  EXPECT_EQ(sent[0].body, "[1]");
}

TEST(Responder, DroppedUnansweredCallIsRejected) {
  std::vector<Reply> sent;
  {
    // Nothing answers, so leaving the block sends the rejection.
    Responder responder([&](Reply r) { sent.push_back(std::move(r)); });
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].ok);
}

TEST(Responder, RacingAnswersFromThreadsSendOne) {
  std::atomic<int> count = 0;
  Responder responder([&](Reply) { ++count; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([responder, i] { responder.resolve(std::to_string(i)); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.load(), 1);
}

TEST(RejectionTexts, NameCommandAndArgument) {
  EXPECT_EQ(unknown_command_text("Get_status"), "command Get_status not found");
  EXPECT_EQ(invalid_args_text("delete_profile", "id", "missing field `id`"),
            "invalid args `id` for command `delete_profile`: missing field `id`");
}

}  // namespace
}  // namespace shell
