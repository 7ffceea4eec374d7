// Finding and reading the files a script names: included scripts and
// headers, icons, manifests, and the script itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// No file a script reads is larger: a bound for what only looks like a file
// (a never-ending /proc entry) rather than a limit anyone meets.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// Where a file named in a script is: the folder of the file that names it,
// then the include folders. Empty when it is nowhere.
std::filesystem::path FindFile(const std::string& name, const std::filesystem::path& namingFile,
                               const std::vector<std::filesystem::path>& includeDirs,
                               bool searchNamingFolder = true);

// Reads the whole of a regular file into contents. Returns "" on success,
// else why not, in words for a message ("is not a regular file", "Is a
// directory", ...); a device, a folder or a read error is never taken as an
// empty file.
std::string ReadWholeFile(const std::filesystem::path& file, std::string& contents);
