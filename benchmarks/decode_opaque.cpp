// The decoding loop of decode_benchmark.cpp's opaque row, in a file of its own
// that does not include the memory stream's header: the reader sees only an
// oxBinInputStream, as in code that is handed a stream by its caller.

#include "benchmarks/decode_opaque.h"

#include <cstdint>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/strings/oxString.h"

namespace misc::bench {

std::uint64_t DecodeThroughInterface(oxBinInputStream& stream, const oxStoredEncoding& encoding,
                                     int records, int integers) {
  oxCompilerBIBasicTypes reader(&stream, encoding);
  std::uint64_t digest = 0;
  oxString text;
  for (int r = 0; r < records; ++r) {
    for (int i = 0; i < integers; ++i) {
      std::uint32_t value = 0;
      reader.Read(value);
      digest += value;
    }
    std::int16_t small = 0;
    double real = 0;
    reader.Read(small);
    reader.Read(real);
    reader.Read(text);
    const std::wstring& wide = text.GetWideString();
    digest += static_cast<std::uint64_t>(small) +
              static_cast<std::uint64_t>(static_cast<std::int64_t>(real * 4)) + wide.size() * 1000 +
              static_cast<std::uint64_t>(wide.back());
  }
  return digest;
}

}  // namespace misc::bench
