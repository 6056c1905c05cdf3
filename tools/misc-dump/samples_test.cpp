/*
 * Checks the generator against the sample files on disk, and checks that the log records can be
 * stored in every encoding. Neither test writes a file, and SCOPED_TRACE names the sample at hand
 * in a failure.
 */
#include "tools/misc-dump/samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace misc::dump {
namespace {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  // Binary mode keeps the bytes exact on Windows, where text mode would change CR LF.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    // A missing file fails the test but yields empty bytes, so the remaining samples are still
    // compared.
    ADD_FAILURE() << "cannot open " << path;
    return bytes;
  }
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) != 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(f);
  return bytes;
}

// The committed sample files are exactly what the generator makes now; after
// a deliberate change, run misc_dump_make_samples from the repository root.
TEST(Samples, CommittedFilesMatchTheGenerator) {
  const std::vector<Sample> samples = MakeSamples();
  // 8 logs, 2 all-types samples, 1 cut log and 2 nested ones.
  EXPECT_EQ(samples.size(), 13U);
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.fileName);
    EXPECT_EQ(ReadWholeFile(std::string(MISC_DUMP_DATA_DIR) + "/" + sample.fileName), sample.bytes);
  }
}

TEST(Samples, LogRecordsFitEveryEncoding) {
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    const Encoding e = internal::StoredEncodingFromBits(bits);
    SCOPED_TRACE(LogFileName(e));
    std::vector<std::uint64_t> ends;
    const std::vector<std::uint8_t> bytes = EncodeRecords(kLogLayout, e, LogRecords(), &ends);
    // 4 records of 6 fields give 24 ends. ASSERT stops here on a mismatch, before back() could run
    // on an empty vector.
    ASSERT_EQ(ends.size(), 4U * 6U);
    EXPECT_EQ(ends.back(), bytes.size());
  }
  EXPECT_EQ(LogFileName({true, false, true}), "log-compact-sizes64.bin");
  EXPECT_EQ(LogFileName({false, false, false}), "log.bin");
}

}  // namespace
}  // namespace misc::dump
