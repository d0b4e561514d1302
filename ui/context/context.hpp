// The built-in application context: everything the window shell needs to build
// the application, made once at start-up on the thread `context-builder`.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context/assets.hpp"
#include "ui/context/capabilities.hpp"
#include "ui/context/config.hpp"
#include "ui/context/icon.hpp"

namespace ui {

struct Context {
  AppConfiguration config;
  PackageIdentity package;
  CapabilityTable capabilities;
  std::optional<Icon> default_window_icon;
  AssetTable assets;
};

// Makes the whole context around `assets`. Runs on `context-builder`.
Context build_context(AssetTable assets);

// Serves a page request with the context's assets and content security policy.
std::optional<PageResponse> resolve_page(const Context& context, std::string_view request_path);

inline constexpr std::string_view kContextBuilderThreadName = "context-builder";
inline constexpr std::size_t kContextBuilderStackSize = 8 * 1024 * 1024;

// Runs `work` on a new thread named `context-builder` with an 8 MiB stack and
// waits for it. The error is the text to stop the process with: "unable to
// create thread with 8MiB stack: …" when the thread cannot start, "failed to
// create context: …" when `work` throws.
std::expected<void, std::string> run_on_context_builder(const std::function<void()>& work);

// `build_context` on `context-builder`, with the errors above.
std::expected<Context, std::string> run_context_builder(AssetTable assets);

// As above for the process's start-up: on failure prints the error on standard
// error and exits with status 101.
Context build_context_or_exit(AssetTable assets);

}  // namespace ui
