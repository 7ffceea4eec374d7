/*
 * Checks the structure of an icon file before it is compiled in: header, directory, then the place
 * of each image. Image contents are not looked at.
 */
#include "icon_file.h"

#include <cstdint>

std::string CheckIconFile(const std::vector<unsigned char>& data) {
  auto word = [&](std::size_t at) { return data[at] | data[at + 1] << 8; };
  auto dword = [&](std::size_t at) {
    return static_cast<std::uint32_t>(word(at)) | static_cast<std::uint32_t>(word(at + 2)) << 16;
  };
  if (data.size() < 6) return "shorter than its header";
  if (word(0) != 0 || word(2) != 1) return "wrong header (not an .ico file)";
  std::size_t count = word(4);
  if (count == 0) return "it holds no images";
  std::size_t directoryEnd = 6 + 16 * count;
  if (data.size() < directoryEnd) return "directory runs past the end of the file";
  for (std::size_t i = 0; i < count; ++i) {
    // Held in 64 bits so that offset + size cannot wrap. With one image the directory ends at 22,
    // the lowest offset accepted.
    std::uint64_t size = dword(6 + 16 * i + 8);
    std::uint64_t offset = dword(6 + 16 * i + 12);
    if (size == 0 || offset < directoryEnd || offset + size > data.size()) {
      return "image " + std::to_string(i + 1) + " lies outside the file";
    }
  }
  return "";
}
