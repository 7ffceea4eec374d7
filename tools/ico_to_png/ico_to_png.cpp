// ico_to_png: one image of a Windows .ico as a PNG, for the desktop's icon
// theme, so that the theme shows the pictures the resources embed.
//
//   ico_to_png ICON.ico SIZE OUT.png
//
// Of the images SIZE pixels wide, the deepest is written. Where the icon has
// none, the largest image whose size divides SIZE is enlarged by that whole
// factor, each pixel becoming a square block: drawn pixel by pixel, the
// picture keeps its sharp edges, which a fractional scale would blur or make
// uneven. Transparency comes from the AND mask of images up to 24 bits
// (the toolkit's reader leaves it out at 24) and from the alpha channel of
// 32-bit and PNG images.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
  QImage image;
  int bits;
};

std::uint32_t Read32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "ico_to_png: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

// Clears the pixels whose bit is set in the 1-bit mask that follows the
// colour bitmap of a BMP image (rows bottom-up, each padded to 4 bytes).
void ApplyAndMask(QImage& image, const unsigned char* dib, std::uint32_t size) {
  const std::uint32_t header = Read32(dib);
  const int bits = Read16(dib + 14);
  const std::uint32_t used = Read32(dib + 32);
  const int width = image.width();
  const int height = image.height();
  const std::uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  const std::uint64_t colourRow = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t maskRow = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  const std::uint64_t mask = header + colours * 4 + colourRow * height;
  if (mask + maskRow * height > size) Fail("an image's mask lies past its end");
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = dib + mask + (height - 1 - y) * maskRow;
    for (int x = 0; x < width; ++x)
      if ((row[x / 8] >> (7 - x % 8)) & 1) image.setPixel(x, y, 0);
  }
}

std::vector<Image> ReadIcon(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) Fail(std::string("cannot read ") + path);
  const QByteArray bytes = file.readAll();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (size < 6 || Read16(data) != 0 || Read16(data + 2) != 1) Fail(std::string(path) + " is no .ico file");
  const unsigned count = Read16(data + 4);
  if (6 + 16ull * count > size) Fail(std::string(path) + ": its directory lies past its end");

  // The toolkit's reader decodes the images in the directory's order.
  QImageReader reader(QString::fromLocal8Bit(path), "ico");
  if (reader.imageCount() != static_cast<int>(count)) Fail(std::string("the toolkit cannot read ") + path);
  std::vector<Image> images;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* entry = data + 6 + 16 * i;
    const std::uint32_t length = Read32(entry + 8);
    const std::uint32_t offset = Read32(entry + 12);
    if (offset > size || length > size - offset || length < 40) Fail(std::string(path) + ": an image lies past its end");
    const unsigned char* dib = data + offset;
    if (!reader.jumpToImage(static_cast<int>(i))) Fail(std::string(path) + ": cannot reach an image");
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) Fail(std::string(path) + ": " + reader.errorString().toStdString());
    const bool png = std::string_view(reinterpret_cast<const char*>(dib), 4) == "\x89PNG";
    const int bits = png ? 32 : Read16(dib + 14);
    if (!png && bits <= 24) ApplyAndMask(image, dib, length);
    images.push_back(Image{std::move(image), bits});
  }
  return images;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ico_to_png ICON.ico SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0 || size > 1024) Fail(std::string("no size: ") + argv[2]);
  const std::vector<Image> images = ReadIcon(argv[1]);

  const Image* exact = nullptr;
  const Image* divisor = nullptr;
  for (const Image& candidate : images) {
    const int width = candidate.image.width();
    if (width != candidate.image.height()) continue;
    if (width == size && (!exact || candidate.bits > exact->bits)) exact = &candidate;
    if (size % width == 0 && (!divisor || width > divisor->image.width() ||
                              (width == divisor->image.width() && candidate.bits > divisor->bits)))
      divisor = &candidate;
  }
  QImage out;
  if (exact) {
    out = exact->image;
  } else if (divisor) {
    out = divisor->image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  } else {
    Fail(std::string(argv[1]) + " has no image of " + argv[2] + " pixels nor of a size that divides it");
  }
  if (!out.save(QString::fromLocal8Bit(argv[3]), "PNG")) Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
