// Asks KDE for thumbnails the way Dolphin does, and compares pictures.
//
//   kde_preview_job preview SIZE OUT DOCUMENT...
//     runs one KIO::PreviewJob for the documents at SIZE × SIZE with every
//     installed plugin enabled; writes each delivered picture to
//     OUT/<document name>.png (as straight-alpha ARGB32) and prints
//     "failed <document name>" for each refused one. Status 0 when the job
//     ended, 3 when it did not within 120 s.
//   kde_preview_job compare [--premultiplied] A B
//     status 0 when the pictures A and B have the same pixels (with
//     --premultiplied: B taken through premultiplied alpha first, as a
//     QPixmap keeps it), 1 with the first difference printed.
//   kde_preview_job requests COUNT SIZE DOCUMENT...
//     loads the installed plugin as the thumbnail worker does (found by id
//     "vfkthumb" among the thumbnail plugins, made through KPluginFactory)
//     and asks it COUNT times, the documents in turn, as a long-lived
//     worker is asked; prints the resident memory after a tenth of the
//     requests and at the end. Status 1 when it grew by more than 16 MiB
//     between the two, or the plugin cannot be loaded.
#include <KFileItem>
#include <KIO/PreviewJob>
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>
#include <KPluginMetaData>
#include <QFile>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int Preview(QApplication& app, const QStringList& args) {
  const int size = args[2].toInt();
  const QDir out(args[3]);
  KFileItemList items;
  for (int i = 4; i < args.size(); ++i)
    items.append(KFileItem(QUrl::fromLocalFile(QFileInfo(args[i]).absoluteFilePath())));
  const QStringList plugins = KIO::PreviewJob::availablePlugins();
  KIO::PreviewJob* job = KIO::filePreview(items, QSize(size, size), &plugins);
  job->setIgnoreMaximumSize(true);
  QObject::connect(job, &KIO::PreviewJob::gotPreview,
                   [&](const KFileItem& item, const QPixmap& pixmap) {
                     pixmap.toImage()
                         .convertToFormat(QImage::Format_ARGB32)
                         .save(out.filePath(item.name() + QStringLiteral(".png")));
                   });
  QObject::connect(job, &KIO::PreviewJob::failed, [](const KFileItem& item) {
    std::printf("failed %s\n", qPrintable(item.name()));
  });
  QObject::connect(job, &KJob::result, &app, [&] { app.exit(0); });
  QTimer::singleShot(120000, &app, [&] {
    std::fprintf(stderr, "kde_preview_job: the preview job did not end within 120 s\n");
    app.exit(3);
  });
  return app.exec();
}

int Compare(const QStringList& args) {
  const bool premultiplied = args[2] == QStringLiteral("--premultiplied");
  const QString first = args[premultiplied ? 3 : 2];
  const QString second = args[premultiplied ? 4 : 3];
  const QImage a = QImage(first).convertToFormat(QImage::Format_ARGB32);
  QImage b = QImage(second);
  if (premultiplied) b = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  b = b.convertToFormat(QImage::Format_ARGB32);
  if (a.isNull() || b.isNull() || a.size() != b.size()) {
    std::printf("%s is %dx%d, %s is %dx%d\n", qPrintable(first), a.width(), a.height(),
                qPrintable(second), b.width(), b.height());
    return 1;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        std::printf("%s and %s differ at (%d, %d): %08x, %08x\n", qPrintable(first),
                    qPrintable(second), x, y, a.pixel(x, y), b.pixel(x, y));
        return 1;
      }
    }
  }
  return 0;
}

// This process's resident memory in KiB.
long ResidentKiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int Requests(const QStringList& args) {
  const long count = args[2].toLong();
  const int size = args[3].toInt();
  const KPluginMetaData metaData =
      KPluginMetaData::findPluginById(QStringLiteral(VFK_THUMBCREATOR_DIR), QStringLiteral("vfkthumb"));
  const auto made = KPluginFactory::instantiatePlugin<KIO::ThumbnailCreator>(metaData);
  if (!made) {
    std::fprintf(stderr, "kde_preview_job: the plugin cannot be loaded: %s\n",
                 qPrintable(made.errorText));
    return 1;
  }
  const std::unique_ptr<KIO::ThumbnailCreator> creator(made.plugin);
  long early = 0;
  long passed = 0;
  for (long i = 0; i < count; ++i) {
    const QString document = args[4 + static_cast<int>(i % (args.size() - 4))];
    const KIO::ThumbnailRequest request(QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath()),
                                        QSize(size, size), QString(), 1.0, 0.0F);
    if (creator->create(request).isValid()) ++passed;
    if (i + 1 == count / 10) early = ResidentKiB();
  }
  const long late = ResidentKiB();
  std::printf("%ld requests, %ld pictures: %ld KiB after %ld, %ld KiB at the end\n", count, passed,
              early, count / 10, late);
  return late - early > 16 * 1024 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 5 && args[1] == QStringLiteral("preview")) return Preview(app, args);
  if (args.size() >= 4 && args[1] == QStringLiteral("compare")) return Compare(args);
  if (args.size() >= 5 && args[1] == QStringLiteral("requests")) return Requests(args);
  std::fprintf(stderr,
               "usage: kde_preview_job preview SIZE OUT DOCUMENT... | compare [--premultiplied] A "
               "B | requests COUNT SIZE DOCUMENT...\n");
  return 2;
}
