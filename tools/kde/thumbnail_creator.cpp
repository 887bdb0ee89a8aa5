// KDE's thumbnail plugin for ".vfk" and ".vfq" documents. KIO's thumbnail
// worker (one long-lived process per application) loads it through
// KPluginFactory and asks it for one local document at a time; each request
// runs the same portable core as `vfkthumb --size N`, in this process, and
// hands back exactly its pixels as a QImage::Format_ARGB32 (straight alpha).
// A document without a picture, damaged or hostile, fails the request, and
// nothing is shown. Keeps no state between requests.
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/image32.h"
#include "options.h"
#include "thumbnail_job.h"

namespace {

class VfkThumbnailCreator final : public KIO::ThumbnailCreator {
  Q_OBJECT

 public:
  VfkThumbnailCreator(QObject* parent, const QVariantList& args)
      : KIO::ThumbnailCreator(parent, args) {}

  KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override {
    const QUrl url = request.url();
    // The square's side: the larger of the asked sides (a hint that already
    // holds the device pixel ratio), cut to the largest the command line
    // makes.
    const int side = std::min(std::max(request.targetSize().width(), request.targetSize().height()),
                              vfkthumb::kMaxSize);
    if (!url.isLocalFile() || side < 1) return KIO::ThumbnailResult::fail();
    const std::filesystem::path input(QFile::encodeName(url.toLocalFile()).toStdString());

    oxan::CImage32 square;
    StoredSize stored;
    if (vfkthumb::ThumbnailPicture(input, side, square, stored).outcome != vfkthumb::Outcome::kDone)
      return KIO::ThumbnailResult::fail();
    // Both are A << 24 | R << 16 | G << 8 | B words, rows top down.
    QImage image(side, side, QImage::Format_ARGB32);
    if (image.isNull()) return KIO::ThumbnailResult::fail();
    const auto rowBytes = static_cast<std::size_t>(side) * sizeof(std::uint32_t);
    for (int y = 0; y < side; ++y) std::memcpy(image.scanLine(y), square.RowPointer(y), rowBytes);
    return KIO::ThumbnailResult::pass(image);
  }
};

}  // namespace

K_PLUGIN_CLASS_WITH_JSON(VfkThumbnailCreator, "vfkthumb.json")

#include "thumbnail_creator.moc"
