// What makes a file an icon file (.ico) the platform can load.
#pragma once

#include <string>
#include <vector>

// "" when data is an .ico file: reserved 0, type 1, a count of images, then
// one 16-byte directory entry per image whose bytes lie inside the file,
// after the directory. Else why not, in words for a message.
std::string CheckIconFile(const std::vector<unsigned char>& data);
