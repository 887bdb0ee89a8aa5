/*
 * Spreads a batch of documents over several threads. The calling thread and its helpers each take
 * the next input position from one shared counter until it passes the end, and report every result
 * under a lock that guards both the counts and the message stream. The totals are read once all
 * helpers have been joined. The two path checks work on names before a batch starts; RunBatch does
 * not call them, so its caller must.
 */
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "thumbnail_job.h"

namespace vfkthumb {
namespace {

constexpr int kBarWidth = 30;

// Shared by the workers: the next input to take, the counts, and the
// message stream with the progress line under one lock.
class BatchState {
 public:
  BatchState(std::size_t total, std::ostream& messages, bool progressBar)
      : total_(total), messages_(messages), progressBar_(progressBar) {}

  // The atomic add alone gives each caller a different position, so relaxed ordering is enough:
  // the inputs do not change while workers run. It keeps counting past the last input, so callers
  // must compare the result with the input count.
  std::size_t Next() { return next_.fetch_add(1, std::memory_order_relaxed); }

  // Takes the bar off before the message and redraws it after counting, all under one lock, so
  // messages from different workers never mix with each other or with the bar.
  void Finish(const JobResult& result) {
    const std::lock_guard lock(mutex_);
    ClearBar();
    switch (result.outcome) {
      case Outcome::kDone:
        ++summary_.written;
        break;
      case Outcome::kNoThumbnail:
        ++summary_.noThumbnail;
        break;
      case Outcome::kError:
        ++summary_.errors;
        break;
    }
    if (!result.message.empty()) messages_ << "vfkthumb: " << result.message << '\n';
    ++done_;
    DrawBar();
  }

  BatchSummary End() {
    const std::lock_guard lock(mutex_);
    ClearBar();
    messages_.flush();
    return summary_;
  }

 private:
  void DrawBar() {
    if (!progressBar_) return;
    // Rounds down: 3 of 8 done gives 3 * 30 / 8 = 11 marks and 19 dots. The count reaches at most
    // the total, so the number of dots cannot go negative.
    const auto filled = static_cast<int>(done_ * kBarWidth / std::max<std::size_t>(total_, 1));
    messages_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << done_
              << '/' << total_ << std::flush;
  }
  void ClearBar() {
    // Overwrites 60 columns: the bar's 30, and 30 more for the brackets, the space and the counts.
    // While nothing is done no bar has been drawn, so there is nothing to erase.
    if (progressBar_ && done_ > 0) messages_ << "\r" << std::string(kBarWidth + 30, ' ') << '\r';
  }

  const std::size_t total_;
  std::ostream& messages_;
  const bool progressBar_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::size_t done_ = 0;
  BatchSummary summary_;
};

using PathText = std::filesystem::path::string_type;

// Paths in the order the file system tells them apart: on Windows without
// regard to letter case, by the system's own folding.
struct FileSystemOrder {
  bool operator()(const PathText& a, const PathText& b) const noexcept {
#ifdef _WIN32
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
#else
    return a < b;
#endif
  }
};

// Position of the first entry of each text; with the position of the
// earlier entry when `text` is already there.
class FirstPositions {
 public:
  std::optional<std::size_t> Add(PathText text, std::size_t position) {
    // emplace leaves an existing entry alone, so the earliest position survives later duplicates.
    const auto [at, added] = first_.emplace(std::move(text), position);
    return added ? std::nullopt : std::optional(at->second);
  }
  std::optional<std::size_t> Find(const PathText& text) const {
    const auto at = first_.find(text);
    return at == first_.end() ? std::nullopt : std::optional(at->second);
  }

 private:
  std::map<PathText, std::size_t, FileSystemOrder> first_;
};

// A path with its links and dot folders resolved as far as it exists.
PathText Resolved(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  // Output files often do not exist yet, which weakly_canonical accepts. If it fails, the absolute
  // path is compared instead, with links left unresolved.
  return (error ? std::filesystem::absolute(path, error) : resolved).native();
}

}  // namespace

std::filesystem::path BatchOutput(const std::filesystem::path& outputDir,
                                  const std::filesystem::path& input) {
  std::filesystem::path output = outputDir / input.filename();
  // Appends to the whole name instead of replacing the extension, so a.vfk and a.vfq become
  // a.vfk.png and a.vfq.png and do not collide.
  output += ".png";
  return output;
}

std::optional<std::pair<std::size_t, std::size_t>> FirstSharedOutput(
    const std::vector<std::filesystem::path>& inputs) {
  FirstPositions names;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (const auto earlier = names.Add(inputs[i].filename().native(), i))
      return std::pair{*earlier, i};
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> FirstOutputOverInput(
    const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputDir) {
  FirstPositions resolvedInputs;
  // All inputs are entered before any output is looked up, because an output may match an input
  // that comes later in the list.
  for (std::size_t i = 0; i < inputs.size(); ++i) resolvedInputs.Add(Resolved(inputs[i]), i);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (const auto input = resolvedInputs.Find(Resolved(BatchOutput(outputDir, inputs[i]))))
      return std::pair{i, *input};
  }
  return std::nullopt;
}

BatchSummary RunBatch(const std::vector<std::filesystem::path>& inputs,
                      const std::filesystem::path& outputDir, std::int32_t side, std::int32_t jobs,
                      std::ostream& messages, bool progressBar) {
  BatchState state(inputs.size(), messages, progressBar);
  const auto work = [&] {
    for (std::size_t i = state.Next(); i < inputs.size(); i = state.Next()) {
      state.Finish(GuardedJob(inputs[i], [&] {
        return ThumbnailFile(inputs[i], BatchOutput(outputDir, inputs[i]), PictureFormat::kPng,
                             side);
      }));
    }
  };
  // The calling thread counts as one: 4 jobs and 10 inputs start three helpers.
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), inputs.size());
  // Joined however this ends (std::jthread is not in every C++ library the
  // builds use: libc++ 16 lacks it).
  std::vector<std::thread> workers;
  const auto joinAll = [&] {
    for (std::thread& worker : workers)
      if (worker.joinable()) worker.join();
  };
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
  } catch (...) {
    // Helpers already running use this frame's variables, and destroying a joinable std::thread
    // ends the program, so they are joined before the exception goes on.
    joinAll();
    throw;
  }
  joinAll();
  return state.End();
}

}  // namespace vfkthumb
