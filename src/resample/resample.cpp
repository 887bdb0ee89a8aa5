/*
 * Chooses the method once from the two sizes, in the ResamplePlan constructor; Run and RowsOf then
 * follow that choice. Resample is the plan run on the whole picture as a single band. RowsOf must
 * name the rows that Run reads, because a caller holding only part of the picture uses it to
 * decide when a destination row can be made.
 */
#include "resample/resample.h"

#include "resample/block_average.h"
#include "resample/replicate.h"
#include "resample/span.h"
#include "resample/step.h"
#ifdef VFK_X86_KERNELS
#include "resample/small_spans_avx2.h"
#include "resample/whole_factor_avx2.h"
#endif

namespace oxan {

bool Avx2Available() {
#ifdef VFK_X86_KERNELS
  // The processor is asked on the first call only, and threads that arrive together wait for that
  // one answer.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;  // an x86 extension
#endif
}

bool Resample(CImage32& destination, const CImage32& source, ResamplePath path) {
  if (&destination == &source) return true;  // same size: the copy changes nothing
  ResamplePlan(destination.Width(), destination.Height(), source.Width(), source.Height(), path)
      .Run(destination, SourceRows::Whole(source), {0, destination.Height()});
  return true;
}

ResamplePlan::ResamplePlan(std::int32_t destinationWidth, std::int32_t destinationHeight,
                           std::int32_t sourceWidth, std::int32_t sourceHeight,
                           [[maybe_unused]] ResamplePath path)
    : sourceHeight_(sourceHeight), stepY_(ResampleStep(sourceHeight, destinationHeight)) {
  // 100 × 50 to 200 × 150 replicates, but to 250 × 100 averages, since 250 % 100 is 50. Source
  // sizes must not be 0, as they divide here.
  if (destinationWidth % sourceWidth == 0 && destinationHeight % sourceHeight == 0)
    method_ = Method::kReplicate;
#ifdef VFK_X86_KERNELS
  else if (path != ResamplePath::kBaseline && Avx2Available() &&
           SmallSpans(ResampleStep(sourceWidth, destinationWidth), stepY_))
    method_ = Method::kSmallSpans;
#endif
  else
    method_ = Method::kAreaAverage;
}

SourceRowSpan ResamplePlan::RowsOf(std::int32_t j) const {
  if (method_ != Method::kReplicate) {
    const Span rows = SpanOf(j, stepY_, sourceHeight_);
    return {rows.first, rows.last};
  }
  const std::int64_t row = SourceRow(j, stepY_);
  // A centre below the source gives an empty span, whose first row still grows with j.
  return row < sourceHeight_ ? SourceRowSpan{row, row} : SourceRowSpan{row, row - 1};
}

void ResamplePlan::Run(CImage32& destination, const SourceRows& source, RowRange rows) const {
  switch (method_) {
    case Method::kReplicate:
      Replicate(destination, source, rows);
      break;
    case Method::kSmallSpans:
#ifdef VFK_X86_KERNELS
      // Whole-factor downscales first; the small spans do what they leave.
      AverageSmallSpans(destination, source, rows, AverageWholeSpans(destination, source, rows));
#endif
      break;
    case Method::kAreaAverage:
      AreaAverage(destination, source, rows);
      break;
  }
}

}  // namespace oxan
