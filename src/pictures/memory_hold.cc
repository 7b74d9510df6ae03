#include "pictures/memory_hold.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "pictures/memory_room.h"
#include "pictures/stop_check.h"

namespace rawyuv {

namespace {

std::mutex mutex;
std::condition_variable released;
uint64_t held = 0;    // by every hold together
uint64_t budget = 0;  // the room when the first of the holds now held was taken
std::atomic<uint64_t> ceiling{0};

}  // namespace

uint64_t memory_room_for_holds() {
  const int64_t room = memory_room();
  uint64_t bytes = room < 0 ? UINT64_MAX : static_cast<uint64_t>(room);
  const uint64_t lower = ceiling;
  if (lower != 0) bytes = std::min(bytes, lower);
  return bytes;
}

void set_held_memory_ceiling(uint64_t bytes) { ceiling = bytes; }

MemoryHold &MemoryHold::operator=(MemoryHold &&other) noexcept {
  if (this != &other) {
    release();
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

void MemoryHold::release() {
  if (bytes_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    held -= bytes_;
  }
  bytes_ = 0;
  released.notify_all();
}

HoldOutcome hold_memory(uint64_t bytes, MemoryHold *hold) {
  hold->release();
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // The room is read afresh whenever nothing is held: what others hold
    // is counted in full against the room of that moment, not again in
    // what they have touched since.
    if (held == 0) budget = memory_room_for_holds();
    if (bytes > budget) {
      if (held == 0) return HoldOutcome::NO_ROOM;
    } else if (held + bytes <= budget) {
      held += bytes;
      hold->bytes_ = bytes;
      return HoldOutcome::HELD;
    }
    if (stop_asked()) return HoldOutcome::STOPPED;
    released.wait_for(lock, std::chrono::milliseconds(50));
  }
}

}  // namespace rawyuv
