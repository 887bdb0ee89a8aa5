/*
 * Builds TNW files in memory as a growing list of 64 KiB pages, where a page's position in the
 * list is its fidx. AddPage stores content, and SetEntry ties a vidx to that page in the header or
 * in a chained table page, so streams refer to one another by vidx whatever the page order. The
 * stream methods spread content over such pages, while the blob functions and DocumentRoot produce
 * the bytes that go into streams. A thumbnail's vidx is reserved before the root is written, since
 * the root has to name it. Build joins the pages at the end.
 */
#include "vfq_writer.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "formats/tnw/document_generated.h"

namespace vfqtest {
namespace {

// Entries are 16 bytes, and the counts follow from the page size: 28 + 4094 × 16 = 65532 in a
// header page, 16 + 4095 × 16 = 65536 in a table page.
constexpr std::size_t kHeaderEntriesAt = 28;
constexpr std::int64_t kHeaderEntries = 4094;
constexpr std::size_t kFirstTablePageAt = 20;
constexpr std::size_t kNextTablePageAt = 8;
constexpr std::size_t kTableEntriesAt = 16;
constexpr std::int64_t kTableEntries = 4095;
constexpr std::size_t kInlineAt = 9;
constexpr std::size_t kHeadListAt = 17;
// 17 + 8189 × 8 = 65529, so one more vidx would not fit the head page. An index page spends 8
// bytes on its successor and is then filled exactly by 8191.
constexpr std::size_t kHeadListEntries = 8189;
constexpr std::size_t kIndexListEntries = 8191;

void PutLe64(std::uint8_t* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendLe64(Bytes& out, std::uint64_t value) {
  out.resize(out.size() + 8);
  PutLe64(out.data() + out.size() - 8, value);
}

void AppendLe32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

VfqWriter::VfqWriter() : pages_(2, Bytes(kPageSize, 0)) {
  // Four characters are copied, so the zero that ends the literal is part of the magic.
  for (Bytes& header : pages_) std::copy_n("tnw", 4, header.begin());
  SetGenerations(1, 2);
}

std::uint64_t VfqWriter::AddPage(const Bytes& content) {
  if (content.size() > kPageSize) throw std::invalid_argument("page content beyond 64 KiB");
  pages_.emplace_back(kPageSize, 0);
  std::copy(content.begin(), content.end(), pages_.back().begin());
  return pages_.size() - 1;
}

void VfqWriter::WriteEntry(std::uint8_t* page, std::size_t at, std::uint64_t fidx) {
  // The fidx takes the second half of the entry; the first eight bytes stay as they were, zero on
  // a new page.
  PutLe64(page + at + 8, fidx);
}

void VfqWriter::SetEntry(std::int64_t vidx, std::uint64_t fidx) {
  if (vidx < kHeaderEntries) {
    // Writing both copies keeps the two header pages equal apart from their generations.
    for (int header = 0; header < 2; ++header)
      WriteEntry(Page(static_cast<std::uint64_t>(header)),
                 kHeaderEntriesAt + static_cast<std::size_t>(vidx) * 16, fidx);
    return;
  }
  // The first vidx beyond the header, 4094, is slot 0 of table 0, and 8189 is slot 0 of table 1.
  const auto table = static_cast<std::size_t>((vidx - kHeaderEntries) / kTableEntries);
  // A vidx far ahead creates the tables in between as well, because a table can be reached only
  // through its predecessor.
  while (tablePages_.size() <= table) {
    const std::uint64_t page = AddPage();
    if (tablePages_.empty()) {
      // The first table hangs off both headers, later ones off the table before them.
      PutLe64(Page(0) + kFirstTablePageAt, page);
      PutLe64(Page(1) + kFirstTablePageAt, page);
    } else {
      PutLe64(Page(tablePages_.back()) + kNextTablePageAt, page);
    }
    tablePages_.push_back(page);
  }
  WriteEntry(
      Page(tablePages_[table]),
      kTableEntriesAt + static_cast<std::size_t>((vidx - kHeaderEntries) % kTableEntries) * 16,
      fidx);
}

void VfqWriter::SetGenerations(std::int64_t page0, std::int64_t page1) {
  PutLe64(Page(0) + 4, static_cast<std::uint64_t>(page0));
  PutLe64(Page(1) + 4, static_cast<std::uint64_t>(page1));
}

std::int64_t VfqWriter::AddInlineStream(const Bytes& content, std::int64_t vidx) {
  if (content.size() > kPageSize - kInlineAt) throw std::invalid_argument("too long for inline");
  Bytes head(kInlineAt, 0);
  // 1 marks an inline head; a paged head leaves this byte 0.
  head[0] = 1;
  PutLe64(head.data() + 1, content.size());
  head.insert(head.end(), content.begin(), content.end());
  SetEntry(vidx, AddPage(head));
  return vidx;
}

std::int64_t VfqWriter::AddPagedStream(const std::vector<std::int64_t>& dataVidxs,
                                       std::uint64_t length, std::int64_t vidx) {
  Bytes head(kHeadListAt, 0);
  // The length is written as given, without comparing it to the number of data pages, so a test
  // can claim more or less than the list covers.
  PutLe64(head.data() + 1, length);
  const std::size_t inHead = std::min(dataVidxs.size(), kHeadListEntries);
  for (std::size_t i = 0; i < inHead; ++i)
    AppendLe64(head, static_cast<std::uint64_t>(dataVidxs[i]));
  // Index pages, written back to front so each knows its successor.
  std::int64_t next = -1;
  const std::size_t rest = dataVidxs.size() - inHead;
  // Rounded up: 32768 vidxs leave 24579 after the head, which takes three full index pages and a
  // fourth with 6.
  const std::size_t indexPages = (rest + kIndexListEntries - 1) / kIndexListEntries;
  for (std::size_t n = indexPages; n-- > 0;) {
    Bytes index;
    AppendLe64(index, static_cast<std::uint64_t>(next));
    const std::size_t first = inHead + n * kIndexListEntries;
    const std::size_t end = std::min(dataVidxs.size(), first + kIndexListEntries);
    for (std::size_t i = first; i < end; ++i)
      AppendLe64(index, static_cast<std::uint64_t>(dataVidxs[i]));
    next = NewVidx();
    SetEntry(next, AddPage(index));
  }
  // Still -1 when the head held the whole list, which marks the end of the chain just as in the
  // last index page.
  PutLe64(head.data() + 9, static_cast<std::uint64_t>(next));
  SetEntry(vidx, AddPage(head));
  return vidx;
}

std::int64_t VfqWriter::AddPagedStream(const Bytes& content, std::int64_t vidx) {
  std::vector<std::int64_t> dataVidxs;
  // 200000 bytes make three full pages and a fourth with 3392 bytes, zero-filled by AddPage. Empty
  // content gives a head with no data pages.
  for (std::size_t at = 0; at < content.size(); at += kPageSize) {
    const std::int64_t data = NewVidx();
    const auto end =
        content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), at + kPageSize));
    SetEntry(data, AddPage(Bytes(content.begin() + static_cast<std::ptrdiff_t>(at), end)));
    dataVidxs.push_back(data);
  }
  return AddPagedStream(dataVidxs, content.size(), vidx);
}

std::int64_t VfqWriter::AddStream(const Bytes& content, std::int64_t vidx) {
  return content.size() <= kPageSize - kInlineAt ? AddInlineStream(content, vidx)
                                                 : AddPagedStream(content, vidx);
}

Bytes VfqWriter::Build() const {
  Bytes file;
  file.reserve(pages_.size() * kPageSize);
  // Pages are written in list order, so page n starts at byte n × 65536 of the file.
  for (const Bytes& page : pages_) file.insert(file.end(), page.begin(), page.end());
  return file;
}

Bytes RawBlob(const Bytes& content) {
  Bytes blob = {kRawBlob};
  blob.insert(blob.end(), content.begin(), content.end());
  return blob;
}

Bytes ZstdBlob(const Bytes& content, std::optional<std::uint64_t> declared) {
  Bytes blob = {kZstdBlob};
  // An override changes this field alone; the Zstandard frame behind it still records the true
  // size.
  AppendLe64(blob, declared.value_or(content.size()));
  const std::size_t bound = ZSTD_compressBound(content.size());
  const std::size_t at = blob.size();
  // Room for the worst case, cut to the real frame size once compression is done.
  blob.resize(at + bound);
  const std::size_t size =
      ZSTD_compress(blob.data() + at, bound, content.data(), content.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress failed");
  blob.resize(at + size);
  return blob;
}

std::uint32_t PatternPixel(std::int64_t x, std::int64_t y) {
  // Shifting by 6 gives all pixels of a 64 × 64 block the same number. Pixel (64, 0) gets block
  // 7919, whose remainder by 5 is 4, so it is opaque; (256, 0) gets 31676, remainder 1, so its
  // alpha is 0x80.
  const auto block = static_cast<std::uint32_t>((x >> 6) * 7919 + (y >> 6) * 104729);
  const std::uint32_t alpha = (block % 5 == 0) ? 0 : (block % 5 == 1) ? 0x80 : 0xFF;
  return alpha << 24 | (block * 2654435761u) >> 8;
}

namespace {

// Rows [first, end) of the pattern picture as one Zstandard frame, onto blob.
void AppendPatternFrame(Bytes& blob, std::int32_t width, std::int32_t first, std::int32_t end,
                        int windowLog) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1);
  if (windowLog != 0) ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
  // The size has to be pledged before the first row goes in, so that the frame header can state
  // it; Zstandard reports an error if the rows add up to something else.
  ZSTD_CCtx_setPledgedSrcSize(context.get(), std::uint64_t(width) * std::uint64_t(end - first) * 4);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  Bytes out(ZSTD_CStreamOutSize());
  // One round more than there are rows: the last has no input and just ends the frame.
  for (std::int32_t y = first; y <= end; ++y) {
    const bool last = y == end;
    if (!last)
      for (std::int32_t x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = PatternPixel(x, y);
    // The words go in as they lie in memory, which is B, G, R, A on a little-endian machine.
    ZSTD_inBuffer in{row.data(), last ? 0 : row.size() * 4, 0};
    for (;;) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      const std::size_t left =
          ZSTD_compressStream2(context.get(), &output, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) throw std::runtime_error("ZSTD_compressStream2 failed");
      blob.insert(blob.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(output.pos));
      // A row is done once its input is consumed, even if output is still held back; the end is
      // reached when nothing is left to flush.
      if (last ? left == 0 : in.pos == in.size) break;
    }
  }
}

}  // namespace

Bytes PatternBlob(std::int32_t width, std::int32_t height, int windowLog, Lead lead) {
  Bytes blob = {kZstdBlob};
  // Covers the whole picture, however many frames follow.
  AppendLe64(blob, std::uint64_t(width) * std::uint64_t(height) * 4);
  std::int32_t first = 0;
  if (lead == Lead::kSkippableFrame) {
    AppendLe32(blob, 0x184D2A50);  // the first of the skippable frames' magic numbers
    // Length of the skippable content: with the magic and this field the frame comes to 16 bytes.
    AppendLe32(blob, 8);
    AppendLe64(blob, 0);
  } else if (lead == Lead::kSmallFrame) {
    // With 64 rows or fewer this frame takes the whole picture, and the frame after it is empty.
    first = std::min(height, 64);
    AppendPatternFrame(blob, width, 0, first, 0);
  }
  AppendPatternFrame(blob, width, first, height, windowLog);
  return blob;
}

VfqWriter PatternDocument(std::int32_t width, std::int32_t height, int windowLog, Lead lead) {
  VfqWriter writer;
  const std::int64_t vidx = writer.NewVidx();
  writer.AddStream(PatternBlob(width, height, windowLog, lead), vidx);
  writer.AddStream(DocumentRoot(Thumbnail{width, height, vidx}), kRootVidx);
  return writer;
}

Bytes DocumentRoot(std::optional<Thumbnail> thumbnail) {
  flatbuffers::FlatBufferBuilder builder;
  // FlatBuffers does not allow a string to be created while a table is being built, so the name
  // comes before the root builder.
  const auto name = builder.CreateString("document");
  tnw::schema::DocumentRootBuilder root(builder);
  root.add_f0(1);
  root.add_f8(name);
  if (thumbnail) {
    const tnw::schema::ThumbnailInfo info(thumbnail->width, thumbnail->height, thumbnail->blobVidx);
    root.add_thumbnail(&info);
  }
  builder.Finish(root.Finish());
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

VfqWriter ThumbnailDocument(std::int32_t width, std::int32_t height,
                            const std::vector<std::uint32_t>& pixels, std::uint8_t blobType) {
  Bytes content;
  content.reserve(pixels.size() * 4);
  // Shifting out the bytes gives B, G, R, A whatever the byte order of the machine.
  for (std::uint32_t pixel : pixels)
    for (int shift = 0; shift < 32; shift += 8)
      content.push_back(static_cast<std::uint8_t>(pixel >> shift));
  VfqWriter writer;
  const std::int64_t blob = writer.NewVidx();
  // A type other than kZstdBlob yields a raw blob.
  writer.AddStream(blobType == kZstdBlob ? ZstdBlob(content) : RawBlob(content), blob);
  writer.AddStream(DocumentRoot(Thumbnail{width, height, blob}), kRootVidx);
  return writer;
}

}  // namespace vfqtest
