// Interactive and last-values saves write what the user sees, as GIMP's
// own export plug-ins do: gimp_export_image merges the visible layers and
// turns a gray or indexed image into RGB on a copy of the image, asking the
// user where GIMP's export settings say so; the copy is written and then
// deleted. Non-interactive saves write the drawable they are given.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

// The image and drawable a save writes.
struct SaveTarget {
  gint32 image_id;
  gint32 drawable_id;
};

class ExportCopy {
 public:
  // Runs GIMP's export for `given`: a raw 4:2:2 file holds one RGB layer,
  // whose alpha the writer drops. With a display the export may ask the
  // user (GTK is set up for it first); without one it must not.
  ExportCopy(SaveTarget given, bool display);
  ~ExportCopy();  // deletes the copy, if one was made
  ExportCopy(const ExportCopy &) = delete;
  ExportCopy &operator=(const ExportCopy &) = delete;

  // The user cancelled GIMP's export dialog: nothing is to be written.
  bool cancelled() const { return cancelled_; }
  // What to write: the copy, or `given` when it needed no change.
  SaveTarget target() const { return target_; }

 private:
  SaveTarget target_;
  bool cancelled_ = false;
  bool copied_ = false;
};

}  // namespace rawyuv::gimp2
