/*
 * Sends thumbnail requests through the library's COM factory with documents built in memory. Each
 * request creates its own object and stream in local references, so nothing of it is meant to
 * outlive the call and hold the library loaded.
 */
#include "pooled_requests.h"

#include "platform/com_ref.h"
#include "platform/memory_stream.h"
#include "platform/unique_resource.h"
#include "server/server_classes.h"
#include "vfk_writer.h"
#include "vfq_writer.h"

namespace {
constexpr UINT kPooledSides[] = {64, 128};
constexpr std::int32_t kPictureSide = 64;
}  // namespace

std::vector<std::uint8_t> PooledDocument() {
  const std::vector<std::uint32_t> pixels(kPictureSide * kPictureSide, 0xFF4080C0);
  return vfktest::WriteVfk(
      vfktest::ThumbnailDocument(kPictureSide, kPictureSide, pixels, vfktest::kZlib));
}

namespace {

// One request through the library's own class factory: the provider's
// answer and whether a bitmap came with it.
struct Answer {
  // Stands when a step before GetThumbnail fails, so the caller sees a failure and no bitmap.
  HRESULT result = E_FAIL;
  bool bitmap = false;
};

Answer Request(const LoadedServer& server, const CLSID& clsid,
               const std::vector<std::uint8_t>& document, UINT cx) {
  ComRef<IClassFactory> factory;
  if (server.GetClassObject(clsid, IID_IClassFactory, factory.PutVoid()) != S_OK) return {};
  ComRef<IInitializeWithStream> init;
  if (factory->CreateInstance(nullptr, IID_IInitializeWithStream, init.PutVoid()) != S_OK) return {};
  ComRef<IStream> stream = MakeMemoryStream(document);
  ComRef<IThumbnailProvider> provider;
  // The order matters: the provider is asked for only once Initialize has accepted the stream.
  if (init->Initialize(stream.Get(), STGM_READ) != S_OK ||
      init->QueryInterface(IID_IThumbnailProvider, provider.PutVoid()) != S_OK) {
    return {};
  }
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  const HRESULT result = provider->GetThumbnail(cx, &bitmap, &alpha);
  // Takes the bitmap over so that it goes when the function returns; the result keeps only whether
  // there was one.
  UniqueHBitmap owned(bitmap);
  return {result, bitmap != nullptr};
}

}  // namespace

bool ThumbnailAtPooledSides(const LoadedServer& server, const std::vector<std::uint8_t>& document) {
  for (const UINT cx : kPooledSides) {
    // Stops at the first side that fails, so a true answer means 64 and then 128 both succeeded.
    if (Request(server, CLSID_VfkThumbnailProvider, document, cx).result != S_OK) return false;
  }
  return true;
}

bool RefusesDamagedDocument(const LoadedServer& server) {
  std::vector<std::uint8_t> document = vfqtest::PatternDocument(kPictureSide, kPictureSide).Build();
  // Keeps the first 300 bytes, so the document starts as built but ends early.
  document.resize(300);
  const Answer answer = Request(server, CLSID_TnwThumbnailProvider, document, kPooledSides[0]);
  // Both are needed: an error code that still came with a bitmap does not count as a refusal.
  return answer.result != S_OK && !answer.bitmap;
}
