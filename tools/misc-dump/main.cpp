// misc-dump: decodes a binary file of stored basic values with the library's
// reader and prints its records. See misc-dump --help, or dump.h.

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "tools/misc-dump/dump.h"
#include "tools/misc-dump/output.h"
#include "tools/misc-dump/platform/system.h"
#include "tools/misc-dump/platform/terminal.h"

namespace {

// The error stream: UTF-8 text handed to the platform's error writer at each
// flush, so that file names in messages show as given, on a console too.
class ErrorBuffer : public std::streambuf {
 public:
  ~ErrorBuffer() override { Send(); }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) mPending += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    mPending.append(text, static_cast<std::size_t>(count));
    return count;
  }
  int sync() override {
    Send();
    return 0;
  }

 private:
  // Hands what is pending to the error writer; also from the destructor,
  // where no virtual call would reach this class.
  void Send() noexcept {
    if (!mPending.empty()) misc::dump::platform::WriteError(mPending);
    mPending.clear();
  }

  std::string mPending;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = misc::dump::platform::Arguments(argc, argv);
  const bool showProgress =
      misc::dump::platform::IsTerminal(stderr) && !misc::dump::platform::IsTerminal(stdout);
  ErrorBuffer errorBuffer;
  std::ostream err(&errorBuffer);
  int code = misc::dump::kExitBadData;
  try {
    // Unbuffered: Output passes the text on in large blocks already.
    std::optional<misc::oxFileOutputStream> standardOutput;
    std::unique_ptr<misc::dump::OutputSink> out;
    try {
      standardOutput.emplace(misc::oxFileOutputStream::StandardOutput(0));
      out = std::make_unique<misc::dump::StreamSink>(*standardOutput,
                                                     misc::dump::platform::TextLinesEndInCrLf());
    } catch (const misc::oxFileException& e) {
      out = std::make_unique<misc::dump::FailedSink>(e.GetReason().ToUtf8());
    }
    code = misc::dump::RunDump(args, *out, err, nullptr, showProgress,
                               misc::dump::platform::IsTerminal(stderr));
  } catch (const std::bad_alloc&) {
    err << "misc-dump: out of memory\n";
  }
  err.flush();
  return code;
}
