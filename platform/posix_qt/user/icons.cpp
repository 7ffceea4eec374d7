#include "icons.h"

#include <QByteArray>
#include <QPixmap>
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#include "mutex.h"
#include "resdata.h"
#include "ui_thread.h"

namespace platform {
namespace {

struct IconTable {
  Mutex mutex;
  std::vector<int> resourceIds GUARDED_BY(mutex);  // handle n + 1 stands for resourceIds[n]
  std::vector<QIcon> icons GUARDED_BY(mutex);      // built on the UI thread, on first use
  std::vector<bool> built GUARDED_BY(mutex);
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

namespace {

std::uint32_t Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// An image of up to 24 bits per pixel keeps its transparency in the 1-bit
// AND mask after the colour bitmap; the toolkit's reader leaves the mask
// out for 24-bit images, so it is applied here for every depth that has one.
void ApplyAndMask(QImage& image, const unsigned char* dib, std::uint32_t size) {
  if (size < 40) return;
  const std::uint32_t header = Read32(dib);
  const int width = static_cast<int>(Read32(dib + 4));
  const int height = static_cast<int>(Read32(dib + 8)) / 2;  // colour bitmap and mask
  const int bits = Read16(dib + 14);
  const std::uint32_t used = Read32(dib + 32);
  if (width != image.width() || height != image.height() || bits > 24 || bits == 0) return;
  const std::uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  const std::uint32_t colourRow = ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4;
  const std::uint32_t maskRow = ((static_cast<std::uint32_t>(width) + 31) / 32) * 4;
  const std::uint64_t mask = static_cast<std::uint64_t>(header) + colours * 4 + colourRow * height;
  if (mask + static_cast<std::uint64_t>(maskRow) * height > size) return;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = dib + mask + static_cast<std::uint64_t>(height - 1 - y) * maskRow;  // bottom-up
    for (int x = 0; x < width; ++x)
      if ((row[x / 8] >> (7 - x % 8)) & 1) image.setPixel(x, y, 0);
  }
}

struct IcoImage {
  QImage image;
  int bits;
};

}  // namespace

QIcon IconFromIcoBytes(const unsigned char* data, unsigned size) {
  std::vector<IcoImage> images;
  const unsigned count = size >= 6 && Read16(data) == 0 && Read16(data + 2) == 1 ? Read16(data + 4) : 0;
  for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
    const unsigned char* entry = data + 6 + 16 * i;
    const std::uint32_t length = Read32(entry + 8);
    const std::uint32_t offset = Read32(entry + 12);
    if (offset > size || length > size - offset || length < 8) continue;
    const unsigned char* image = data + offset;
    // One image at a time, as a one-image .ico the toolkit can read.
    QByteArray single(reinterpret_cast<const char*>(data), 6);
    single[4] = 1;
    single[5] = 0;
    single.append(reinterpret_cast<const char*>(entry), 12);
    const char at[4] = {22, 0, 0, 0};
    single.append(at, 4);
    single.append(reinterpret_cast<const char*>(image), static_cast<qsizetype>(length));
    QImage decoded = QImage::fromData(single, "ICO");
    if (decoded.isNull()) continue;
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    const bool png = std::memcmp(image, "\x89PNG", 4) == 0;
    const int bits = png ? 32 : Read16(image + 14);
    if (!png) ApplyAndMask(decoded, image, length);
    images.push_back(IcoImage{std::move(decoded), bits});
  }
  // Of images of one size the deepest comes first: an icon asked for a size
  // shows the first image it holds at that size.
  std::stable_sort(images.begin(), images.end(), [](const IcoImage& a, const IcoImage& b) {
    if (a.image.width() != b.image.width()) return a.image.width() > b.image.width();
    return a.bits > b.bits;
  });
  QIcon icon;
  for (const IcoImage& image : images) icon.addPixmap(QPixmap::fromImage(image.image));
  return icon;
}

HICON IconFromResource(int nID) {
  if (!FindIconResource(nID)) return nullptr;
  IconTable& t = Table();
  MutexLock lock(&t.mutex);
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
  PLATFORM_REQUIRE_UI_THREAD("IconOf");
  const auto handle = reinterpret_cast<std::uintptr_t>(hIcon);
  IconTable& t = Table();
  MutexLock lock(&t.mutex);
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
