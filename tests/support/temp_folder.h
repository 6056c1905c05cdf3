// Test helper: a folder of its own under the system's temporary folder,
// removed with everything in it when the object goes. Its name holds a
// random number and a counter, so that two runs of a suite at once never
// share or delete each other's files. Paths are std::filesystem paths, wide
// on Windows, so names outside the ANSI code page stay whole.

#ifndef MISC_TESTS_SUPPORT_TEMP_FOLDER_H_
#define MISC_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace misc::test {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    static const unsigned run = std::random_device()();
    mPath = std::filesystem::temp_directory_path() /
            ("misc_test_" + std::to_string(run) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(mPath);
  }
  ~TempFolder() {
    std::error_code ignored;
    // A test may have left a file read-only; removal needs it writable on Windows.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mPath, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return mPath; }

  // The path of `name` in the folder; `name` is UTF-8.
  std::filesystem::path operator/(const std::string& name) const {
    return mPath / std::filesystem::u8path(name);
  }

  // Writes `bytes` to `path`, replacing it.
  static void Put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    EXPECT_FALSE(file.fail()) << path;
  }

  // The bytes of the file at `path`, read by the C++ library (not by the
  // streams under test).
  static std::vector<std::uint8_t> Get(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << path;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path mPath;
};

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_TEMP_FOLDER_H_
