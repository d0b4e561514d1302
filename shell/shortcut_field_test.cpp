/*
 * Tests the page side of a shortcut press: the exact script that hands a parsed shortcut to a
 * focused recording field, that the question script only asks, and how ShortcutOffer settles one
 * press. script_of reads its text with parse_shortcut first, so these cases also rest on the
 * reader's key names. The offer cases call answered and timed_out in both orders on a fresh offer
 * and check that only the first call decides.
 */
#include "shell/shortcut_field.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

// A text that does not parse records a failure but still yields an empty script, so the calling
// test fails on its own comparison and goes on.
std::string script_of(std::string_view text) {
  auto shortcut = parse_shortcut(text);
  EXPECT_TRUE(shortcut) << text;
  return shortcut ? shortcut_press_script(*shortcut) : "";
}

TEST(ShortcutFieldScript, HandsTheFocusedRecordingFieldTheKeyPress) {
  // The whole text is compared, so any change of spacing or field order in shortcut_press_script
  // must be made here too; CmdOrCtrl reads as Control, hence ctrlKey true and metaKey false.
  EXPECT_EQ(script_of("CmdOrCtrl+Alt+1"),
            "(() => { const field = document.activeElement;"
            " if (!field || !field.matches(\"[data-records-shortcut]\")) return;"
            " field.dispatchEvent(new KeyboardEvent(\"keydown\", { code: \"Digit1\", key: \"1\","
            " ctrlKey: true, altKey: true, shiftKey: false, metaKey: false,"
            " bubbles: true, cancelable: true })); })()");
}

TEST(ShortcutFieldScript, TheQuestionOnlyAsks) {
  // Were the question to dispatch, a press could reach the field after the time limit had already
  // sent it to an apply.
  EXPECT_EQ(recording_field_script().find("dispatchEvent"), std::string::npos);
  EXPECT_NE(recording_field_script().find("[data-records-shortcut]"), std::string::npos);
}

TEST(ShortcutOffer, TheFirstOfAnswerAndTimeLimitDecidesAlone) {
  using enum ShortcutOffer::Outcome;
  // at_answer and at_limit are what each call returns, whichever comes first; in every case the
  // later call gets none. A JSON string "true" is not the boolean true, so it goes to an apply.
  struct Case {
    const char* what;
    std::optional<std::string> answer;
    bool answer_first;
    ShortcutOffer::Outcome at_answer, at_limit;
  } cases[] = {
      {"recording, in time", "true", true, to_field, none},
      {"not recording, in time", "false", true, to_apply, none},
      {"no page to answer", std::nullopt, true, to_apply, none},
      {"an odd answer", "\"true\"", true, to_apply, none},
      // The press has gone to an apply: the field must not record it too.
      {"recording, too late", "true", false, none, to_apply},
      {"not recording, too late", "false", false, none, to_apply},
  };
  for (const auto& c : cases) {
    ShortcutOffer offer;
    // The order of the two calls stands for which came first in time; a new offer per case keeps
    // settled_ from carrying over.
    if (c.answer_first) {
      EXPECT_EQ(offer.answered(c.answer), c.at_answer) << c.what;
      EXPECT_EQ(offer.timed_out(), c.at_limit) << c.what;
    } else {
      EXPECT_EQ(offer.timed_out(), c.at_limit) << c.what;
      EXPECT_EQ(offer.answered(c.answer), c.at_answer) << c.what;
    }
  }
}

// Letter keys give a lower-case key unless Shift is held; F5 and ArrowUp give their code as the
// key.
TEST(ShortcutFieldScript, ReadsTheKeyAsTheKeyboardWould) {
  struct Case {
    std::string_view text;
    std::string_view fields;
  } cases[] = {
      {"Ctrl+Shift+K",
       "code: \"KeyK\", key: \"K\", ctrlKey: true, altKey: false, shiftKey: true, "
       "metaKey: false"},
      {"Alt+k",
       "code: \"KeyK\", key: \"k\", ctrlKey: false, altKey: true, shiftKey: false, "
       "metaKey: false"},
      {"Shift+F5",
       "code: \"F5\", key: \"F5\", ctrlKey: false, altKey: false, shiftKey: true, "
       "metaKey: false"},
      {"Super+Up",
       "code: \"ArrowUp\", key: \"ArrowUp\", ctrlKey: false, altKey: false, "
       "shiftKey: false, metaKey: true"},
  };
  for (const auto& c : cases) {
    // Only the fields part is searched for; the surrounding script is left to the exact test
    // above.
    EXPECT_NE(script_of(c.text).find(c.fields), std::string::npos)
        << c.text << ": " << script_of(c.text);
  }
}

}  // namespace
}  // namespace shell
