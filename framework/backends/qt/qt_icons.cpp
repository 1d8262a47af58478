#include "framework/backends/qt/qt_icons.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include "framework/resources.h"

QIcon ResourceIcon(int id) {
  QIcon icon;
  const IconResource* resource = FindIconResource(id);
  if (resource == nullptr) return icon;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource->bytes),
                                             static_cast<qsizetype>(resource->size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  for (int image = 0; image < reader.imageCount(); ++image) {
    if (!reader.jumpToImage(image)) break;
    const QImage read = reader.read();
    if (!read.isNull()) icon.addPixmap(QPixmap::fromImage(read));
  }
  return icon;
}
