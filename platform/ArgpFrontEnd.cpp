/*
 * Prepares argp's arguments and global texts before a parse and collects what it prints in memory.
 * Strings handed out as pointers live in function statics, so they outlast the call that set them,
 * and the next call replaces them. HelpCapture passes its text on through release or drops it when
 * destroyed.
 */
#include "platform/ArgpFrontEnd.h"

#include <argp.h>

#include <cstdlib>

#include "platform/BuildId.h"

namespace platform {

void withProgramName(int& argc, char**& argv, const char* fallbackName) {
  if (argc >= 1 && argv != nullptr && argv[0] != nullptr) return;
  static std::string name;
  static char* words[2] = {};
  name = fallbackName;
  words[0] = name.data();
  words[1] = nullptr;
  argc = 1;
  argv = words;
}

void setParserVersion(const std::string& applicationName, const std::string& reportAddress) {
  static std::string version;
  static std::string address;
  version = versionText(applicationName);
  address = reportAddress;
  argp_program_version = version.c_str();
  argp_program_bug_address = address.empty() ? nullptr : address.c_str();
}

HelpCapture::HelpCapture() : stream_(open_memstream(&printed_, &printedSize_)) {}

HelpCapture::~HelpCapture() {
  if (stream_ != nullptr) std::fclose(stream_);
  std::free(printed_);
}

std::size_t HelpCapture::printedSize() {
  // A memory stream updates its buffer pointer and size only on a flush or close.
  if (stream_ != nullptr) std::fflush(stream_);
  return printedSize_;
}

bool HelpCapture::release() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    // Keeps the destructor from closing it again.
    stream_ = nullptr;
  }
  const bool printed = printedSize_ > 0;
  if (printed) {
    std::fflush(stderr);
    std::fwrite(printed_, 1, printedSize_, stdout);
    std::fflush(stdout);
  }
  std::free(printed_);
  printed_ = nullptr;
  printedSize_ = 0;
  return printed;
}

}  // namespace platform
