// The file streams as a packaging test takes them in: their header and
// misc::files, nothing else. Writes a file, reads it back and checks that a
// missing file is reported; a missing header, library or usage requirement
// shows up as a failed build or a non-zero exit.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "misc/files/oxFileStream.h"

int main() {
  const char name[] = "misc_files_consumer.bin";
  const char record[] = "0123456789";
  {
    misc::oxFileOutputStream out(name);
    std::uint64_t count = sizeof record;
    out.Write(record, count);
    out.Close();
  }
  misc::oxFileInputStream in(name);
  char back[sizeof record] = {};
  std::uint64_t count = sizeof back;
  in.Read(back, count);
  in.Close();
  std::remove(name);
  if (count != sizeof record || std::memcmp(back, record, sizeof record) != 0) {
    std::printf("FAILED: file stream round trip\n");
    return 1;
  }
  try {
    misc::oxFileInputStream missing("misc_files_consumer.missing");
    std::printf("FAILED: a missing file was opened\n");
    return 1;
  } catch (const misc::oxException& e) {
    if (e.GetErrorMessage().GetWideString().rfind(L"Cannot open 'misc_files_consumer.missing'",
                                                  0) != 0) {
      std::printf("FAILED: the message names another file\n");
      return 1;
    }
  }
  std::printf("misc files consumer: all checks passed\n");
  return 0;
}
