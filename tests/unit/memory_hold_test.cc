// The memory the workers of a process hold at once (pictures/memory_hold.h)
// under a ceiling the test sets: a hold that fits is had at once, one that
// would fit once the others are given back waits for them, one larger than
// the ceiling is refused (once nothing else is held: until then it waits,
// as the room is read afresh then), and a wait ends when a stop is asked
// for.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pictures/memory_hold.h"
#include "pictures/stop_check.h"

using namespace rawyuv;

namespace {

constexpr uint64_t MB = 1 << 20;

struct Ceiling {
  explicit Ceiling(uint64_t bytes) { set_held_memory_ceiling(bytes); }
  ~Ceiling() { set_held_memory_ceiling(0); }
};

std::atomic<bool> stop_now{false};
bool stop_flag() { return stop_now.load(); }

TEST(MemoryHold, HoldsFitTogetherWaitForEachOtherAndAreRefusedBeyondTheCeiling) {
  const Ceiling ceiling(100 * MB);
  MemoryHold first, second;
  EXPECT_EQ(hold_memory(101 * MB, &first), HoldOutcome::NO_ROOM) << "larger than the ceiling alone";
  EXPECT_EQ(first.bytes(), 0u);
  ASSERT_EQ(hold_memory(60 * MB, &first), HoldOutcome::HELD);
  EXPECT_EQ(first.bytes(), 60 * MB);
  ASSERT_EQ(hold_memory(40 * MB, &second), HoldOutcome::HELD) << "fits beside the first";
  second.release();

  // 50 MB fits only once the first is given back: it waits until then.
  std::atomic<bool> held{false};
  std::thread waiter([&] {
    MemoryHold third;
    EXPECT_EQ(hold_memory(50 * MB, &third), HoldOutcome::HELD);
    held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(held) << "held beside 60 MB under a ceiling of 100 MB";
  first.release();
  waiter.join();
  EXPECT_TRUE(held);
}

TEST(MemoryHold, AMovedHoldIsGivenBackOnceAndAWaitEndsOnAStop) {
  const Ceiling ceiling(100 * MB);
  MemoryHold moved;
  {
    MemoryHold taken;
    ASSERT_EQ(hold_memory(70 * MB, &taken), HoldOutcome::HELD);
    moved = std::move(taken);
    EXPECT_EQ(taken.bytes(), 0u);
  }
  MemoryHold other;
  set_stop_check(stop_flag);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop_now = true;
  });
  EXPECT_EQ(hold_memory(70 * MB, &other), HoldOutcome::STOPPED) << "the moved hold still holds 70 MB";
  stopper.join();
  set_stop_check(nullptr);
  stop_now = false;
  moved.release();
  EXPECT_EQ(hold_memory(100 * MB, &other), HoldOutcome::HELD) << "everything given back";
}

}  // namespace
