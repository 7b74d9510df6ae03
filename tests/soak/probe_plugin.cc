// A test-only GIMP plug-in for the soak, installed into the soak's private
// profile and nowhere else. GIMP starts it as its own child, so its parent
// process is GIMP: the procedure reads /proc/<parent>/status and returns
// GIMP's resident memory now (VmRSS) and at its peak so far (VmHWM), in KiB.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <libgimp/gimp.h>

namespace {

constexpr const char PROC[] = "test-raw-yuv-422-soak-probe";

void query(void) {
  static GimpParamDef args[] = {
      {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"), const_cast<gchar *>("Run mode")},
  };
  static GimpParamDef values[] = {
      {GIMP_PDB_INT32, const_cast<gchar *>("vm-rss"),
       const_cast<gchar *>("GIMP's resident memory in KiB")},
      {GIMP_PDB_INT32, const_cast<gchar *>("vm-hwm"),
       const_cast<gchar *>("GIMP's peak resident memory in KiB")},
  };
  gimp_install_procedure(PROC, "Reports the memory of the GIMP process",
                         "Test helper of the file-raw-yuv-422 soak.", "test", "test", "2024",
                         nullptr, nullptr, GIMP_PLUGIN, G_N_ELEMENTS(args),
                         G_N_ELEMENTS(values), args, values);
}

// The value in KiB of a "Key:   1234 kB" line, -1 when it is missing.
gint32 status_field(const char *text, const char *key) {
  const char *at = std::strstr(text, key);
  long value = -1;
  if (at == nullptr || std::sscanf(at + std::strlen(key), " %ld", &value) != 1)
    return -1;
  return static_cast<gint32>(value);
}

void run(const gchar *, gint, const GimpParam *, gint *nreturn_vals, GimpParam **return_vals) {
  static GimpParam result[3];
  *return_vals = result;
  *nreturn_vals = 1;
  result[0].type = GIMP_PDB_STATUS;
  result[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;

  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/status", static_cast<long>(getppid()));
  FILE *in = std::fopen(path, "r");
  if (in == nullptr)
    return;
  char text[8192];
  const size_t got = std::fread(text, 1, sizeof text - 1, in);
  std::fclose(in);
  text[got] = '\0';

  const gint32 rss = status_field(text, "VmRSS:");
  const gint32 hwm = status_field(text, "VmHWM:");
  if (rss < 0 || hwm < 0)
    return;
  result[0].data.d_status = GIMP_PDB_SUCCESS;
  result[1].type = GIMP_PDB_INT32;
  result[1].data.d_int32 = rss;
  result[2].type = GIMP_PDB_INT32;
  result[2].data.d_int32 = hwm;
  *nreturn_vals = 3;
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
