// The direct engine: one file converted in this process, with the
// core's decoders (the plug-in's pixels) and encoder, and the picture-file
// layer's readers and writers. Each output is an OutputFile: unnamed while
// written, given its name once whole and on the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/cli/options.h"
#include "convert/plan/batch_plan.h"
#include "core/format/geometry.h"
#include "core/load/load_policy.h"

namespace rawyuv::convert {

// What every file of a run is read with.
struct DecodeSettings {
  Geometry given;       // width 0: guessed from each file's size
  SizeRule rule;        // EXACT when a geometry is given
  ByteOrder order;
  int32_t processors;   // threads one file is decoded with
  int32_t write_threads;
  int png_compression;  // -1: the writer's default
  int jpeg_quality;     // -1: the writer's default
};

DecodeSettings decode_settings(const Options &options, int32_t threads_per_file);

// The geometry a file of `bytes` is read with, or why it has none.
struct FileGeometry {
  Geometry geometry;
  std::string refusal;  // "" when the geometry can be read
};
FileGeometry file_geometry(const InputFile &file, const DecodeSettings &settings, const char *display);

// Converts job.input to job.output; none on success, else the reason.
std::optional<std::string> decode_job(const Job &job, const DecodeSettings &settings);

// Reads job.input as a picture and writes it as raw 4:2:2 to job.output.
std::optional<std::string> encode_job(const Job &job, const Options &options);

// The bytes one worker holds at most for a job of `input_bytes`.
int64_t worker_bytes(const Options &options, int64_t input_bytes);

// Whether this engine writes pictures of `path`'s extension.
bool direct_engine_writes(const std::string &path);

}  // namespace rawyuv::convert
