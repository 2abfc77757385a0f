/*
 * Converts between a tick selection and its words, with refusals returned as messages in the
 * Reading.
 */
#include "headless/TickSelection.h"

#include <limits>

namespace headless {

std::string TickSelection::word() const {
  if (finalOnly) return "final";
  // A period of 1 keeps every tick and so shares the word "all".
  return every == 1 ? "all" : "every " + std::to_string(every);
}

Reading<TickSelection> parseRecordWord(std::string_view word) {
  Reading<TickSelection> out;
  if (word == "all") out.value = TickSelection{};
  else if (word == "final") out.value = TickSelection{1, true};
  else out.error = "--record `" + std::string(word) + "': expected all or final";
  return out;
}

Reading<TickSelection> parseRecordEvery(std::string_view word) {
  Reading<TickSelection> out;
  const auto every = parseWholeNumber(word, std::numeric_limits<uint64_t>::max(), "--record-every");
  if (!every) {
    out.error = every.error;
  } else if (*every.value == 0) {
    // Zero is refused because keeps divides by the period.
    out.error = "--record-every `" + std::string(word) + "': the period must be at least 1 tick";
  } else {
    out.value = TickSelection{*every.value, false};
  }
  return out;
}

Reading<TickSelection> parseSelectionWord(std::string_view word) {
  // "every 10" passes "10" on; "every" without a blank and number falls through and is refused.
  if (word.rfind("every ", 0) == 0) return parseRecordEvery(word.substr(6));
  return parseRecordWord(word);
}

}  // namespace headless
