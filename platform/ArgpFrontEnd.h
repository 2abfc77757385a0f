#pragma once
// What the three programs' command lines share around glibc's argp: a name
// for a program started without even its own, the version line and report
// address the parser prints, and the capture of the help, usage and version
// texts for a parse that must not end the process.
//
//   platform::withProgramName(argc, argv, "finworld-batch");
//   platform::setParserVersion(platform::shortenedName(argv[0]));
//   platform::HelpCapture help;              // the parse's ARGP_KEY_INIT sets
//   argp_parse(&parser, argc, argv, ARGP_NO_EXIT, nullptr, &state);  // out_stream = help.stream()
//   if (help.release()) return 0;            // a help was printed: the program is done
//
// No Qt. Single-threaded, like argp itself (it keeps the version in globals).
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Leaves argc and argv as they are when argv[0] names the program; otherwise
// (argc below 1, argv or argv[0] null) makes them the one word
// `fallbackName`, kept until the next call.
void withProgramName(int& argc, char**& argv, const char* fallbackName);

// argp's version text, versionText(applicationName) (the version line and
// the build id, platform/BuildId.h), and its report address
// (none when empty: the help then ends with the options), kept for the whole
// run, since argp holds only pointers to them.
void setParserVersion(const std::string& applicationName, const std::string& reportAddress = {});

// A stream in memory for the parser's output stream: whatever argp prints
// there is a help, usage or version text, after which the program would end
// with status 0.
class HelpCapture {
 public:
  HelpCapture();
  ~HelpCapture();
  HelpCapture(const HelpCapture&) = delete;
  HelpCapture& operator=(const HelpCapture&) = delete;

  // Null when no stream could be made.
  std::FILE* stream() const { return stream_; }
  // The bytes printed so far (the stream is flushed first).
  std::size_t printedSize();
  // Closes the stream; when it took anything, writes it on standard output
  // (standard error flushed first, so the texts come in order) and returns
  // true.
  bool release();

 private:
  std::FILE* stream_ = nullptr;
  char* printed_ = nullptr;
  std::size_t printedSize_ = 0;
};

}  // namespace platform
