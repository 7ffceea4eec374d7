#include "icons.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "resdata.h"

namespace platform {
namespace {

struct IconTable {
  std::mutex mutex;
  std::vector<int> resourceIds;  // handle n + 1 stands for resourceIds[n]
  std::vector<QIcon> icons;      // built on the UI thread, on first use
  std::vector<bool> built;
};
IconTable& Table() {
  static IconTable* table = new IconTable;
  return *table;
}

const ResIcon* FindIconResource(int nID) {
  const ResModule* module = GetResourceModule();
  if (!module) return nullptr;
  for (int i = 0; i < module->iconCount; ++i)
    if (module->icons[i].id == nID) return &module->icons[i];
  return nullptr;
}

}  // namespace

QIcon IconFromIcoBytes(const unsigned char* data, unsigned size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  std::vector<QImage> images;
  for (;;) {
    QImage image = reader.read();
    if (!image.isNull()) images.push_back(std::move(image));
    if (!reader.jumpToNextImage()) break;
  }
  // Of images of one size the deepest comes first: an icon asked for a size
  // shows the first image it holds at that size.
  std::stable_sort(images.begin(), images.end(), [](const QImage& a, const QImage& b) {
    if (a.width() != b.width()) return a.width() > b.width();
    return a.depth() > b.depth();
  });
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

HICON IconFromResource(int nID) {
  if (!FindIconResource(nID)) return nullptr;
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = std::find(t.resourceIds.begin(), t.resourceIds.end(), nID);
  size_t index = static_cast<size_t>(it - t.resourceIds.begin());
  if (it == t.resourceIds.end()) {
    t.resourceIds.push_back(nID);
    t.icons.emplace_back();
    t.built.push_back(false);
  }
  return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(index + 1));
}

QIcon IconOf(HICON hIcon) {
  const auto handle = reinterpret_cast<std::uintptr_t>(hIcon);
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (handle == 0 || handle > t.resourceIds.size()) return QIcon();
  const size_t index = handle - 1;
  if (!t.built[index]) {
    if (const ResIcon* res = FindIconResource(t.resourceIds[index]))
      t.icons[index] = IconFromIcoBytes(res->data, res->size);
    t.built[index] = true;
  }
  return t.icons[index];
}

}  // namespace platform
