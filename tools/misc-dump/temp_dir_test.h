// A temporary folder for the tests of misc-dump, removed with everything in
// it when the object goes. Its name holds the process id and a counter, so
// that two runs of the suite at once never share or delete each other's
// files. Paths are UTF-8, as misc-dump takes them, on every platform.

#ifndef MISC_TOOLS_MISC_DUMP_TEMP_DIR_TEST_H_
#define MISC_TOOLS_MISC_DUMP_TEMP_DIR_TEST_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/misc-dump/platform/system.h"

namespace misc::dump::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "misc_dump_test") {
    static std::atomic<unsigned> counter{0};
    mDir = std::filesystem::temp_directory_path() /
           (prefix + "_" + std::to_string(platform::ProcessId()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(mDir);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `bytes` to the file `name` (UTF-8) in the folder; returns its
  // path in UTF-8.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = mDir / std::filesystem::u8path(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    EXPECT_TRUE(file.is_open()) << name;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    EXPECT_FALSE(file.fail()) << name;
    return path.u8string();
  }

  // The folder's path, UTF-8.
  std::string Path() const { return mDir.u8string(); }

 private:
  std::filesystem::path mDir;
};

}  // namespace misc::dump::test

#endif  // MISC_TOOLS_MISC_DUMP_TEMP_DIR_TEST_H_
