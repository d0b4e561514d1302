#include "shell/gtk/page.hpp"

#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_process.hpp"
#include "shell/shortcut_field.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

// True while the profile editor (a form of the class "editor") is in the
// document: closing it — or the page — loses what the user typed there.
constexpr std::string_view kUnsavedWorkScript = "document.querySelector('form.editor') !== null";

}  // namespace

PageViewSpec page_view_spec(std::string_view url) {
  return PageViewSpec{
      .scheme = std::string(ui::kPageScheme),
      .url = std::string(ui::kPageOrigin) + "/" + std::string(url),
      .bridge_script = std::string(bridge_script()),
      .message_handler = std::string(kMessageHandlerName),
  };
}

Page::Page(const ui::Context& context, std::string window_label, const InvokeHandler& dispatcher,
           AppHandle& app)
    : context_(context),
      dispatcher_(dispatcher),
      app_(app),
      bridge_(context.capabilities, std::move(window_label)) {}

Page::~Page() {
  stop_start_timer();
  stop_answer_timer();
}

void Page::create(GtkContainer* container, std::unique_ptr<PageProcess> view) {
  view->attach(container, *this);
  view_ = std::move(view);
}

void Page::deliver_event(std::string_view event, std::string_view payload_json) {
  // Without a view there is no page to hold anything for.
  if (!view_) return;
  run_script(events_.send(event, payload_json));
}

void Page::ask_unsaved_work(std::function<void(UnsavedWork)> done) {
  if (!view_) return done(UnsavedWork::none);
  // Whichever comes first, the answer or the time limit, is told.
  auto pending = std::make_shared<std::function<void(UnsavedWork)>>(std::move(done));
  view_->query(kUnsavedWorkScript, [pending](std::optional<std::string> json) {
    if (auto told = std::exchange(*pending, nullptr)) {
      told(json.value_or(std::string()) == "true" ? UnsavedWork::held : UnsavedWork::none);
    }
  });
  struct Limit {
    Page* page;
    std::shared_ptr<std::function<void(UnsavedWork)>> pending;
  };
  stop_answer_timer();
  answer_timer_ = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kAnswerSeconds,
      [](gpointer data) -> gboolean {
        auto* limit = static_cast<Limit*>(data);
        limit->page->answer_timer_ = 0;
        if (auto told = std::exchange(*limit->pending, nullptr)) told(UnsavedWork::unanswered);
        return G_SOURCE_REMOVE;
      },
      new Limit{this, pending}, [](gpointer data) { delete static_cast<Limit*>(data); });
}

void Page::offer_shortcut(const Shortcut& shortcut, std::function<void(bool taken)> done) {
  if (!view_) return done(false);
  // Whichever comes first, the answer or the time limit, decides; the limit
  // outlives the page, so that a press is never lost with it. The page is
  // only asked: the press reaches the field once the answer has decided so,
  // never after the limit has sent it to an apply.
  struct Offer {
    ShortcutOffer offer;
    std::function<void(bool)> done;
  };
  using Pending = std::shared_ptr<Offer>;
  auto pending = std::make_shared<Offer>(Offer{{}, std::move(done)});
  view_->query(recording_field_script(),
               [this, pending, shortcut](std::optional<std::string> json) {
                 switch (pending->offer.answered(json)) {
                   case ShortcutOffer::Outcome::to_field:
                     // A true answer comes from the view, which lives no longer than this page.
                     run_script(shortcut_press_script(shortcut));
                     return pending->done(true);
                   case ShortcutOffer::Outcome::to_apply:
                     return pending->done(false);
                   case ShortcutOffer::Outcome::none:
                     return;
                 }
               });
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kOfferMilliseconds,
      [](gpointer data) -> gboolean {
        const Pending& pending = *static_cast<Pending*>(data);
        if (pending->offer.timed_out() == ShortcutOffer::Outcome::to_apply) pending->done(false);
        return G_SOURCE_REMOVE;
      },
      new Pending(pending), [](gpointer data) { delete static_cast<Pending*>(data); });
}

void Page::detach() {
  stop_start_timer();
  stop_answer_timer();
  if (view_) view_->detach();
}

std::optional<ui::PageResponse> Page::serve(std::string_view path) {
  return ui::resolve_page(context_, path);
}

void Page::on_message(std::optional<std::string> text, std::string page_uri,
                      std::function<void(std::string reply)> reply) {
  // Replies go back on the main thread, whichever thread answers.
  Responder responder([reply = std::move(reply)](Reply answer) {
    auto send = [reply, text = encode_reply(answer)] { reply(text); };
    if (is_main_thread()) return send();
    post_to_main(std::move(send));
  });
  if (!text) return responder.reject("invalid IPC message: expected a string");
  auto message = parse_page_message(*text);
  if (!message) return responder.reject(message.error());
  const bool listens = message->command == "plugin:event|listen";
  const bool local = page_uri.starts_with(std::string(ui::kPageOrigin) + "/");
  bridge_.handle(std::move(*message), local, std::move(responder), dispatcher_, app_);
  if (listens) run_script(events_.release());
}

void Page::on_document_committed() {
  bridge_.forget_listeners();
}

void Page::on_document_loaded() {
  loaded_ = true;
  if (!events_.starting() || start_timer_ != 0) return;
  start_timer_ = g_timeout_add_seconds(
      kStartSeconds,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Page*>(data);
        self->start_timer_ = 0;
        self->events_.finish_start();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Page::run_script(const std::string& script) {
  if (!script.empty() && view_) view_->run_script(script);
}

void Page::on_view_ended(const std::string& why) {
  if (ended_) return;
  ended_ = why;
  if (on_ended_) on_ended_();
}

void Page::stop_answer_timer() {
  if (answer_timer_ == 0) return;
  g_source_remove(answer_timer_);
  answer_timer_ = 0;
}

void Page::stop_start_timer() {
  if (start_timer_ == 0) return;
  g_source_remove(start_timer_);
  start_timer_ = 0;
}

}  // namespace shell::gtk
