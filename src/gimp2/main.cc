// The plug-in's entry: everything happens in the callbacks libgimp calls.
#include "gimp2/entry.h"

using namespace rawyuv::gimp2;

const GimpPlugInInfo PLUG_IN_INFO = {
    nullptr,  // init_proc
    nullptr,  // quit_proc
    query,    // query_proc
    run,      // run_proc
};

MAIN()
