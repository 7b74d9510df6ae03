// The two callbacks libgimp calls through C function pointers.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

extern "C" {
void query(void);
void run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals);
}

}  // namespace rawyuv::gimp2
