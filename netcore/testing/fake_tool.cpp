/*
 * Creates the temporary folders behind TempDir and FakeTool with mkdtemp, and each destructor
 * removes its folder and everything in it. FakeTool writes a shell script that appends each call's
 * arguments to calls.log and numbers the call by counting the log's lines. It fails when
 * fail_on_call is 0 or equals that count, and calls() reads the same log back.
 */
#include "netcore/testing/fake_tool.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace netcore::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brivola-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so the pattern becomes the created folder's path;
  // without a folder the test cannot go on.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s' and the
      // shell receives the text unchanged.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

FakeTool::FakeTool(int status, std::string error_text, int fail_on_call) {
  std::string pattern = (std::filesystem::temp_directory_path() / "brivola-tool-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  dir_ = pattern;
  const std::string log = (dir_ / "calls.log").string();
  std::ofstream script(dir_ / "tool");
  script << "#!/bin/sh\n"
         << "log=" << single_quoted(log) << "\n"
         << "line=''; sep=''\n"
         << "for a in \"$@\"; do line=\"$line$sep$a\"; sep='|'; done\n"
         << "printf '%s\\n' \"$line\" >> \"$log\"\n"
         << "n=$(wc -l < \"$log\")\n"
         << "if [ " << fail_on_call << " -eq 0 ] || [ \"$n\" -eq " << fail_on_call << " ]; then\n"
         << "  if [ " << status << " -ne 0 ]; then printf '%s\\n' " << single_quoted(error_text)
         << " >&2; exit " << status << "; fi\n"
         << "fi\n"
         << "exit 0\n";
  script.close();
  ::chmod((dir_ / "tool").c_str(), 0755);
}

FakeTool::~FakeTool() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> FakeTool::calls() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ / "calls.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace netcore::testing
