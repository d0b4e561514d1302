// The application's identity and the options of its only window: constant data
// that the back end hands to the window shell when it builds the application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The page is served from this custom URI scheme, at this origin; the window's
// url "index.html" resolves against it.
inline constexpr std::string_view kPageScheme = "brivola";
inline constexpr std::string_view kPageOrigin = "brivola://localhost";
// The web origin at which the shell's bridge between page and back end answers.
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";
// The name people know the product by, which the desktop shows.
inline constexpr std::string_view kProductName = "Brivola";

// The page's content security policy (the IPC origin is its last connect-src source).
std::string content_security_policy();

struct MainWindowOptions {
  std::string label;  // "main"
  std::string url;    // "index.html": a path inside the embedded assets
  std::string title;  // "Brivola"
  double width = 0;   // logical pixels
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool center = false;   // centred when created
  bool visible = false;  // created hidden; start-up shows it
};

struct SecuritySettings {
  std::string content_security_policy;
};

struct BundleSettings {
  std::vector<std::string> icons;  // in this order
  std::string minimum_system_version;
};

// Settings that matter only while the program is built.
struct BuildSettings {
  std::string frontend_dist;  // the folder of the built page, relative to the configuration
  std::string dev_url;        // the development server, for development builds only
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;                  // towards platform services (the single-instance name)
  std::vector<MainWindowOptions> windows;  // exactly one: the main window
  SecuritySettings security;
  BundleSettings bundle;
  BuildSettings build;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // empty: no pre-release part
  std::string build;  // empty: no build part
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string crate_name;  // the lower-case package name
};

MainWindowOptions main_window_options();
AppConfiguration app_configuration();
PackageIdentity package_identity();

}  // namespace ui
