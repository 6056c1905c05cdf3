// Writes the sample files of misc-dump into a folder (examples/data when run
// from the repository root, or the folder given):
//   misc_dump_make_samples [FOLDER]

#include <cstdio>
#include <string>

#include "tools/misc-dump/samples.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "examples/data";
  for (const misc::dump::Sample& sample : misc::dump::MakeSamples()) {
    const std::string path = folder + "/" + sample.fileName;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
      ok = std::fwrite(sample.bytes.data(), 1, sample.bytes.size(), file) == sample.bytes.size();
      ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
      std::fprintf(stderr, "misc_dump_make_samples: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s  %zu bytes  layout \"%s\"", path.c_str(), sample.bytes.size(),
                sample.layout.c_str());
    if (!sample.header.empty()) std::printf("  header \"%s\"", sample.header.c_str());
    std::printf("\n");
  }
  return 0;
}
