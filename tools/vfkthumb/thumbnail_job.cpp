/*
 * Turns one document into a thumbnail square or a preview picture and reports how it went as a
 * JobResult. The entry points that take a document run their work through GuardedJob, so
 * exceptions become results as well. Inside, the document is opened and matched to a loader, the
 * picture is made in memory, and only then is the output written, so a document that cannot be
 * read or rendered never reaches the output path.
 */
#include "thumbnail_job.h"

#include <new>
#include <optional>
#include <system_error>

#include "document_kind.h"
#include "image/image32.h"
#include "platform/file_stream.h"
#include "preview/preview_picture.h"
#include "provider/compose_thumbnail.h"

namespace vfkthumb {

std::string DisplayName(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

// Opens the document and tells its format; nullopt with the result to give
// when it cannot be read.
std::optional<JobResult> OpenDocument(const std::filesystem::path& input, ComRef<IStream>& stream,
                                      Loader& loader) {
  std::error_code openError;
  stream = OpenFileStream(input, openError);
  if (!stream)
    return JobResult{Outcome::kError, DisplayName(input) + ": cannot open: " + openError.message()};
  loader = LoaderForDocument(stream.Get());
  if (!loader)
    return JobResult{Outcome::kNoThumbnail, DisplayName(input) + ": not a recognised document"};
  return std::nullopt;
}

JobResult NoThumbnail(const std::filesystem::path& input) {
  return {Outcome::kNoThumbnail, DisplayName(input) + ": no thumbnail (damaged, or none stored)"};
}

JobResult Write(const std::filesystem::path& output, PictureFormat format,
                const oxan::CImage32& picture, StoredSize stored) {
  std::string writeError;
  if (!WritePicture(output, format, picture, picture.Width(), stored, writeError))
    return {Outcome::kError, DisplayName(output) + ": cannot write: " + writeError};
  return {Outcome::kDone, {}};
}

JobResult Compose(const std::filesystem::path& input, std::int32_t side, oxan::CImage32& square,
                  StoredSize& stored) {
  ComRef<IStream> stream;
  Loader loader = nullptr;
  // A value here is the failure to hand on; nullopt means that both stream and loader are ready
  // for use.
  if (auto failed = OpenDocument(input, stream, loader)) return *failed;
  if (!ComposeThumbnail(loader, stream.Get(), static_cast<std::uint32_t>(side), square, &stored))
    return NoThumbnail(input);
  // Composing can report success and still leave a square of another width. Checking it here lets
  // callers rely on kDone meaning that the square is as wide as they asked.
  if (square.Width() != side) return {Outcome::kError, DisplayName(input) + ": out of memory"};
  return {Outcome::kDone, {}};
}

JobResult Run(const std::filesystem::path& input, const std::filesystem::path& output,
              PictureFormat format, std::int32_t side) {
  oxan::CImage32 square;
  StoredSize stored;
  // The stored size is filled in along with the square and goes on to the writer, which needs it
  // besides the pixels.
  if (JobResult composed = Compose(input, side, square, stored); composed.outcome != Outcome::kDone)
    return composed;
  return Write(output, format, square, stored);
}

JobResult RunPreview(const std::filesystem::path& input, const std::filesystem::path& output,
                     const PreviewBox& box) {
  ComRef<IStream> stream;
  Loader loader = nullptr;
  if (auto failed = OpenDocument(input, stream, loader)) return *failed;
  oxan::CImage32 kept;
  StoredSize stored;
  if (!KeepPreviewPicture(loader, stream.Get(), kept, &stored)) return NoThumbnail(input);
  // Rendering works from the kept picture alone, so the stream reference is dropped before the
  // second picture is made.
  stream.Reset();
  oxan::CImage32 picture;
  if (!RenderPreviewBox(kept, box.width, box.height, box.background, picture))
    return {Outcome::kError, DisplayName(input) + ": out of memory"};
  return Write(output, PictureFormat::kPng, picture, stored);
}

}  // namespace

JobResult GuardedJob(const std::filesystem::path& input,
                     const std::function<JobResult()>& job) noexcept {
  try {
    // The handlers build their messages from strings, which can throw in turn. The outer try
    // catches that; without it the exception would meet noexcept and end the process.
    try {
      // The order of the handlers matters: bad_alloc derives from std::exception and would
      // otherwise be reported by the general one.
      return job();
    } catch (const std::bad_alloc&) {
      return {Outcome::kError, DisplayName(input) + ": out of memory"};
    } catch (const std::exception& error) {
      return {Outcome::kError, DisplayName(input) + ": failed: " + error.what()};
    } catch (...) {
      return {Outcome::kError, DisplayName(input) + ": failed for an unknown reason"};
    }
  } catch (...) {  // building the message itself failed
    // An empty message needs no allocation, so this result can be returned even when memory has
    // run out.
    return {Outcome::kError, {}};
  }
}

JobResult ThumbnailFile(const std::filesystem::path& input, const std::filesystem::path& output,
                        PictureFormat format, std::int32_t side) {
  // Capturing by reference is sound because GuardedJob calls the job before it returns.
  return GuardedJob(input, [&] { return Run(input, output, format, side); });
}

JobResult ThumbnailPicture(const std::filesystem::path& input, std::int32_t side,
                           oxan::CImage32& square, StoredSize& stored) noexcept {
  return GuardedJob(input, [&] { return Compose(input, side, square, stored); });
}

JobResult PreviewFile(const std::filesystem::path& input, const std::filesystem::path& output,
                      const PreviewBox& box) {
  return GuardedJob(input, [&] { return RunPreview(input, output, box); });
}

}  // namespace vfkthumb
