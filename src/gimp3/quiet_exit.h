// GIMP 3 closes its end of a plug-in's pipe as soon as the result of the
// run has come, while libgimp is still sending its last message (that the
// plug-in quits): that write then fails, and libgimp says so on the
// console, "gimp_flush(): error: Broken pipe", after cancelled and failed
// runs above all (an Open dialog's preview of a file whose size fits no
// geometry, say), for GIMP's own plug-ins as for this one. Nothing is lost
// then: GIMP has the result and is done with the plug-in.
#pragma once

namespace rawyuv::gimp3 {

// Drops that one console line of libgimp; every other message of libgimp
// goes where it went before. Call once, before any run.
void drop_broken_pipe_after_result();

}  // namespace rawyuv::gimp3
