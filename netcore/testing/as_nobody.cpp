#include "netcore/testing/as_nobody.hpp"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "netcore/testing/own_thread.hpp"

namespace netcore::testing {

bool run_as_nobody(const std::function<void()>& body) {
  if (::geteuid() != 0) return false;
  // The system calls themselves, not the C library's wrappers: these change
  // the calling thread only, where the wrappers change every thread.
  const auto prepare = [] {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 ||
        ::syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) {
      return false;
    }
    // The change of user made the process undumpable; the rest of the test
    // process is still root and keeps its core dumps.
    (void)::prctl(PR_SET_DUMPABLE, 1);
    return true;
  };
  return run_on_own_thread(prepare, body);
}

void give_to_nobody(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  (void)::lchown(path.c_str(), kNobody, kNobody);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    (void)::lchown(entry.path().c_str(), kNobody, kNobody);
  }
}

}  // namespace netcore::testing
