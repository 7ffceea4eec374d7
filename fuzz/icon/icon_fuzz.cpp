// The two readers of .ico bytes that come from outside: rc's check of an
// icon file and the windows layer's reader, which makes every image of an
// embedded icon into a pixmap. Neither may read outside the bytes, crash or
// hang, whatever they hold.
#include <QApplication>
#include <QIcon>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "icon_file.h"
#include "icons.h"
#include "ui_application.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed, as the platform's own main never tears the toolkit
  // down: the process ends with the application still up.
  static QApplication* app = platform::StartUiApplication(*argc, *argv).release();
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes what a resource module holds: the file's bytes, copied
  // so that a read past them is seen.
  std::vector<unsigned char> bytes(data, data + size);
  CheckIconFile(bytes);
  std::unique_ptr<unsigned char[]> exact(new unsigned char[size ? size : 1]);
  std::copy(data, data + size, exact.get());
  QIcon icon = platform::IconFromIcoBytes(exact.get(), static_cast<unsigned>(size));
  for (const QSize& s : icon.availableSizes()) {
    if (s.isEmpty()) std::abort();  // an image the icon holds has a size
  }
  return 0;
}
