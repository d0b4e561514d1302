/*
 * Tests when a PoisonMutex becomes poisoned: only when an exception escapes while a guard is held.
 */
#include "app/poison_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace app {
namespace {

TEST(PoisonMutex, AHolderLeavingByExceptionPoisonsForGood) {
  PoisonMutex<int> value(1);
  {
    auto guard = value.lock();
    EXPECT_FALSE(guard.poisoned());
    *guard = 2;
  }
  EXPECT_FALSE(value.is_poisoned());

  std::thread failing([&] {
    try {
      auto guard = value.lock();
      *guard = 3;
      throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
  });
  failing.join();
  EXPECT_TRUE(value.is_poisoned());

  // Later lockers still get the value, and learn the state.
  for (int i = 0; i < 2; ++i) {
    auto guard = value.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 3);
  }
}

TEST(PoisonMutex, AnExceptionCaughtInsideTheHolderDoesNotPoison) {
  PoisonMutex<> lock;
  {
    auto guard = lock.lock();
    // Caught before the guard ends, so the uncaught-exception count is back to what it was when
    // the lock was taken.
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonMutex, LockingWhileUnwindingIsNotAFailureOfTheNewHolder) {
  PoisonMutex<> lock;
  struct LocksOnDestruction {
    PoisonMutex<>& lock;
    // Taken during unwinding, this guard counts one uncaught exception at its start and the same
    // at its end, so nothing is poisoned.
    ~LocksOnDestruction() { auto guard = lock.lock(); }
  };
  try {
    LocksOnDestruction cleanup{lock};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_poisoned());
}

}  // namespace
}  // namespace app
