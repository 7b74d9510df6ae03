// Whether the program asked the work under way to stop (the converter's
// SIGINT, SIGTERM and SIGHUP): the readers look at it between rows and
// scans, and a wait for memory gives up on it. No program sets it: never.
#pragma once

namespace rawyuv {

using StopCheck = bool (*)();

// Set once, before any reading starts; null clears it.
void set_stop_check(StopCheck check);
bool stop_asked();

}  // namespace rawyuv
