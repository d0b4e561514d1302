/*
 * Tests the context builder: that the work runs on another thread named "context-builder" with an
 * 8 MiB stack, that an exception thrown inside comes back as "failed to create context: " plus its
 * message, and that a full build gives the expected configuration, package identity, capabilities,
 * icon, assets and start-page policy.
 */
#include "ui/context/context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace ui {
namespace {

TEST(ContextBuilder, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack_size = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  auto ran = run_on_context_builder([&] {
    // 16 bytes holds the 15-character Linux thread-name limit plus the terminator.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    // pthread_getattr_np reports the running thread's actual attributes, including the stack size
    // set when it was created. A fatal assertion here leaves only the lambda, so the checks after
    // the call still run.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    // These captured results are read after the call returns, by which time the thread has been
    // joined.
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(name, "context-builder");
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_TRUE(other_thread);
}

TEST(ContextBuilder, AFailureInsideIsReported) {
  auto ran = run_on_context_builder([] { throw std::runtime_error("out of paint"); });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "failed to create context: out of paint");
}

TEST(ContextBuilder, BuildsTheWholeContext) {
  auto context = run_context_builder(embedded_assets());
  ASSERT_TRUE(context) << context.error();

  const auto& config = context->config;
  EXPECT_EQ(config.product_name, "Brivola");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "com.quendaro.brivola");
  EXPECT_EQ(config.security.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src ipc: ipc://localhost");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.minimum_system_version, "10.13");

  ASSERT_EQ(config.windows.size(), 1u);
  const auto& window = config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Brivola");
  EXPECT_EQ(window.width, 980);
  EXPECT_EQ(window.height, 640);
  EXPECT_EQ(window.min_width, 760);
  EXPECT_EQ(window.min_height, 480);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.visible);

  const auto& package = context->package;
  EXPECT_EQ(package.name, "Brivola");
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 0u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_TRUE(package.version.pre.empty() && package.version.build.empty());
  EXPECT_TRUE(package.authors.empty());
  // size() counts the bytes of the UTF-8 text, not its characters.
  EXPECT_EQ(package.description.size(), 62u);
  EXPECT_EQ(package.crate_name, "brivola");

  EXPECT_EQ(context->capabilities.size(), 94u);
  ASSERT_TRUE(context->default_window_icon);
  // 32 × 32 pixels × 4 bytes of RGBA = 4096.
  EXPECT_EQ(context->default_window_icon->rgba.size(), 4096u);
  EXPECT_TRUE(context->assets.contains("/index.html"));
  auto page = resolve_page(*context, "/");
  ASSERT_TRUE(page && page->content_security_policy);
  // resolve_page appends a script-src directive, so the configured policy is only a prefix of the
  // page's policy.
  EXPECT_TRUE(page->content_security_policy->starts_with(config.security.content_security_policy));
}

}  // namespace
}  // namespace ui
