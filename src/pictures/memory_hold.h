// The memory the workers of this process hold at once: each file's
// conversion holds what its picture and its writer will take before it
// allocates any of it, and all holds together stay within what the process
// may take (memory_room) when the first of them was taken. A hold that
// would fit once the others are given back waits for them; one that would
// not fit even alone is refused. So several files side by side never ask
// together for more than the machine, the cgroup or ulimit -v allows.
#pragma once

#include <cstdint>

namespace rawyuv {

enum class HoldOutcome {
  HELD,
  NO_ROOM,  // more than the process may take, even with no other hold
  STOPPED,  // a stop was asked for while it waited
};

class MemoryHold {
 public:
  MemoryHold() = default;
  MemoryHold(const MemoryHold &) = delete;
  MemoryHold &operator=(const MemoryHold &) = delete;
  MemoryHold(MemoryHold &&other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  MemoryHold &operator=(MemoryHold &&other) noexcept;
  ~MemoryHold() { release(); }

  uint64_t bytes() const { return bytes_; }
  void release();  // gives the bytes back, waking a hold that waits

 private:
  friend HoldOutcome hold_memory(uint64_t bytes, MemoryHold *hold);
  uint64_t bytes_ = 0;
};

// Replaces *hold (giving back what it held) with a hold of `bytes`.
HoldOutcome hold_memory(uint64_t bytes, MemoryHold *hold);

// What the process may take when nothing is held: memory_room(), or less
// (set_held_memory_ceiling).
uint64_t memory_room_for_holds();

// A lower ceiling than the room of the system, for fuzzing and tests; 0
// lifts it.
void set_held_memory_ceiling(uint64_t bytes);

}  // namespace rawyuv
