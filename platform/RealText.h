#pragma once
// Reals in tables: the shortest decimal text that reads back to the same
// double (std::to_chars), so that every reader, pandas' default CSV parser
// included, gets the value that was written: 0.7, not 0.69999999999999996.
#include <string>

namespace platform {

std::string shortestText(double value);

}  // namespace platform
