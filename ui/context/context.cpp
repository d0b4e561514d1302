/*
 * Assembles the application context and builds it on a thread of its own. build_context gathers
 * the configuration, package identity, capability table, window icon and the given assets.
 * run_on_context_builder starts a named thread with an 8 MiB stack, runs the work there and joins
 * it, and turns an exception into an error string. run_context_builder adds the context build on
 * top of that, and build_context_or_exit adds the process exit.
 */
#include "ui/context/context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

namespace ui {
namespace {

// Shared by the caller and the builder thread; the caller reads failure only after pthread_join,
// which orders the two threads' accesses.
struct BuilderJob {
  const std::function<void()>* work;
  std::string failure;  // empty when the work ended normally
};

void* builder_main(void* arg) {
  auto* job = static_cast<BuilderJob*>(arg);
  // The name is set from inside so it is in place before any work runs.
  pthread_setname_np(pthread_self(), std::string(kContextBuilderThreadName).c_str());
  // Every kind of exception is caught here, so none leaves the thread's start routine.
  try {
    (*job->work)();
  } catch (const std::exception& error) {
    job->failure = error.what();
    // An empty failure means success, so an exception whose message is empty still gets some text.
    if (job->failure.empty()) job->failure = "unknown error";
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

Context build_context(AssetTable assets) {
  Context context;
  context.config = app_configuration();
  context.package = package_identity();
  context.capabilities = capability_table();
  context.assets = std::move(assets);
  context.default_window_icon = default_window_icon();
  return context;
}

std::optional<PageResponse> resolve_page(const Context& context, std::string_view request_path) {
  return resolve_page(context.assets, context.config.security.content_security_policy,
                      request_path);
}

std::expected<void, std::string> run_on_context_builder(const std::function<void()>& work) {
  const std::string cannot_start = "unable to create thread with 8MiB stack";
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return std::unexpected(cannot_start + ": " + std::strerror(rc));
  }
  // If this fails, rc keeps the error, pthread_create is skipped, and the error is reported after
  // the attributes are destroyed.
  int rc = pthread_attr_setstacksize(&attr, kContextBuilderStackSize);
  BuilderJob job{.work = &work, .failure = {}};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, builder_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(cannot_start + ": " + std::strerror(rc));
  // Joining before returning keeps the stack-held job and `work` alive for as long as the thread
  // runs.
  pthread_join(thread, nullptr);
  if (!job.failure.empty()) return std::unexpected("failed to create context: " + job.failure);
  return {};
}

std::expected<Context, std::string> run_context_builder(AssetTable assets) {
  std::optional<Context> context;
  auto ran = run_on_context_builder([&] { context = build_context(std::move(assets)); });
  if (!ran) return std::unexpected(ran.error());
  // run_on_context_builder succeeded only if the work returned without throwing, so context has
  // been assigned.
  return std::move(*context);
}

Context build_context_or_exit(AssetTable assets) {
  auto context = run_context_builder(std::move(assets));
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    std::exit(101);
  }
  return std::move(*context);
}

}  // namespace ui
