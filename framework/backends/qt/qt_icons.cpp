#include "framework/backends/qt/qt_icons.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>

#include "framework/resources.h"

namespace {

QIcon IconOf(const IconResource* resource) {
  QIcon icon;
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

}  // namespace

QIcon ResourceIcon(int id) { return IconOf(FindIconResource(id)); }

QIcon ModuleIcon() {
  const ResourceModule* module = GetResourceModule();
  if (module == nullptr || module->icons.empty()) return {};
  return IconOf(&*std::min_element(module->icons.begin(), module->icons.end(),
                                   [](const IconResource& a, const IconResource& b) { return a.id < b.id; }));
}
