#pragma once
// The words that give a run its settings, read by strict pure functions: a
// value is taken only when the whole word is a number of the expected kind
// and range; anything else is refused with a message that names the word.
// finworld-batch --set, finworld-sweep --vary and designs, the checkpoint's
// parameter lines and a Python module read them the same way. The two argp
// helpers at the end let a command line take them.
//
//   auto setting = headless::parseSetting("eps=0.07");   // setting.value->value == 0.07
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "model/ModelParameters.h"

struct argp_state;

namespace headless {

// The parameters --set may change are the rows of model::kModelParameters.

// One NAME=VALUE of --set, its value already of the field's kind.
struct Setting {
  std::string name;
  model::ParameterValue value;

  // The value as text that reads back to exactly the same value
  // ("%d" for integers, "%.17g" for reals).
  std::string canonicalText() const;
};

// The outcome of reading one word: a value, or the message that refuses it.
template <class T>
struct Reading {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// NAME=VALUE for one of the model's parameters; the whole VALUE must be a decimal number
// of the field's kind: a signed 32-bit integer, or a finite real that a
// double can hold.
Reading<Setting> parseSetting(std::string_view word);

// The double that a whole decimal real reads as ([+-] digits [. digits]
// [e [+-] digits]), or nothing when it is not one or a double cannot hold
// it: beyond the largest finite double, or so small that it would read as 0
// though its digits are not all zero. Subnormal values and -0 are held.
std::optional<double> heldDouble(std::string_view text);

// A whole number of decimal digits (no sign, no blanks) not above `maximum`.
// `what` names the option in the message ("--ticks").
Reading<uint64_t> parseWholeNumber(std::string_view word, uint64_t maximum, std::string_view what);

// Reports `error` through argp: the parse ends the process unless it was
// asked not to.
void refuseWord(argp_state* state, const std::string& error);

// The value of `reading` inside an argp option handler; a refused word is
// reported (refuseWord) and gives nothing, and the handler returns EINVAL.
template <class T>
std::optional<T> takeReading(argp_state* state, Reading<T> reading) {
  if (!reading) {
    refuseWord(state, reading.error);
    return std::nullopt;
  }
  return std::move(reading.value);
}


// The most threads a run's field update may be split over (--threads).
inline constexpr uint64_t kMaxThreads = 1024;

// The status a program ends with after a command-line error.
inline constexpr int kCommandLineErrorStatus = 64;

}  // namespace headless
