// One document to one picture file: open, tell the format, compose the
// square (or the preview pane's box), write it. No output file is left
// behind unless it was written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "image/image32.h"
#include "options.h"
#include "picture_files.h"

namespace vfkthumb {

// A path as UTF-8 text, for messages.
std::string DisplayName(const std::filesystem::path& path);

enum class Outcome { kDone, kNoThumbnail, kError };

struct JobResult {
  Outcome outcome;
  std::string message;  // empty when written
};

// Runs `job` and turns whatever it throws into an error naming `input`:
// every job ends with a result, and nothing escapes a worker thread.
JobResult GuardedJob(const std::filesystem::path& input,
                     const std::function<JobResult()>& job) noexcept;

JobResult ThumbnailFile(const std::filesystem::path& input, const std::filesystem::path& output,
                        PictureFormat format, std::int32_t side);

// The side × side square ThumbnailFile writes, composed into `square`
// (kDone), or the outcome ThumbnailFile gives instead; for callers that
// keep the picture in memory.
JobResult ThumbnailPicture(const std::filesystem::path& input, std::int32_t side,
                           oxan::CImage32& square, StoredSize& stored) noexcept;

// What the preview pane would show in a box of this size over this
// background colour, written as a PNG.
JobResult PreviewFile(const std::filesystem::path& input, const std::filesystem::path& output,
                      const PreviewBox& box);

}  // namespace vfkthumb
