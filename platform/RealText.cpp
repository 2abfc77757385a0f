#include "platform/RealText.h"

#include <charconv>
#include <cstdio>

namespace platform {

// The fewest significant digits that read back to the value (std::to_chars'
// shortest form), written as "%g" writes that many: 0.0001 rather than the
// equally short 1e-04, 1e-05 where the fixed form would be longer.
std::string shortestText(double value) {
  char text[40];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  int digits = 0;
  for (const char* c = text; c != written.ptr && *c != 'e'; ++c) digits += *c >= '0' && *c <= '9';
  std::snprintf(text, sizeof text, "%.*g", digits > 0 ? digits : 1, value);
  return text;
}

}  // namespace platform
