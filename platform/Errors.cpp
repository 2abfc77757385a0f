/*
 * Turns a raised condition into one report text. An error throws it or prints it, as the thread's
 * policy says; once printed, it goes to the one process-wide listener and the process aborts. A
 * warning disregards the policy: it is counted, printed, passed to the listener, and returns. The
 * remaining functions make message text, quoting input character by character or formatting it.
 */
#include "platform/Errors.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Counted atomically: a warning may come from any thread.
std::atomic<unsigned long> warningsRaised{0};
ReportListener& listener() {
  static ReportListener theListener;
  return theListener;
}

thread_local ErrorPolicy threadPolicy = ErrorPolicy::Abort;

std::string reportText(const char* kind, std::string_view condition, std::string_view message, const char* trailer) {
  std::string text = "*** event raised for ";
  text += kind;
  text += ": ";
  text += condition;
  text += '\n';
  text += message;
  if (message.empty() || message.back() != '\n') text += '\n';
  text += trailer;
  return text;
}

void report(const char* kind, std::string_view condition, std::string_view message, const char* trailer) {
  const std::string text = reportText(kind, condition, message, trailer);
  // Pending standard output goes first, so that the report follows the output that led up to it
  // when both reach one place.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Only one final line end is cut from message_: "bad\n\n" is kept as "bad\n".
RaisedError::RaisedError(std::string_view condition, std::string_view message)
    : std::runtime_error(reportText("error", condition, message, "")),
      condition_(condition),
      message_(message.substr(0, message.size() - (!message.empty() && message.back() == '\n' ? 1 : 0))) {}

// The old policy is kept for the destructor, so nested scopes must end in reverse order of their
// creation.
ScopedErrorPolicy::ScopedErrorPolicy(ErrorPolicy policy) : previous_(std::exchange(threadPolicy, policy)) {}
ScopedErrorPolicy::~ScopedErrorPolicy() { threadPolicy = previous_; }
ErrorPolicy errorPolicy() { return threadPolicy; }

void raiseError(std::string_view condition, std::string_view message) {
  if (threadPolicy == ErrorPolicy::Throw) throw RaisedError(condition, message);
  report("error", condition, message, "*** execution terminating due to error\n");
  // Taken away first: whatever the listener does (a message box serves
  // window events) cannot report a second error through it.
  const ReportListener last = std::exchange(listener(), {});
  if (last) last(ReportKind::Error, condition, message);
  std::abort();
}

void raiseWarning(std::string_view condition, std::string_view message) {
  warningsRaised.fetch_add(1, std::memory_order_relaxed);
  report("warning", condition, message, "*** execution continuing...\n");
  if (listener()) listener()(ReportKind::Warning, condition, message);
}

void setReportListener(ReportListener newListener) { listener() = std::move(newListener); }

unsigned long warningCount() { return warningsRaised.load(std::memory_order_relaxed); }

namespace {

// The length of the UTF-8 character at `at` that a terminal shows as it is
// (no C1 control, no overlong or surrogate form), or 0.
size_t printableCharacter(std::string_view text, size_t at) {
  // Zero past the end is no continuation byte, so a character cut off by the end of the text gives
  // 0 instead of a read beyond it.
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  const auto follows = [&](size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  if (lead >= 0x20 && lead < 0x7F) return 1;
  // C2 80 to C2 9F encode the C1 controls U+0080 to U+009F; C2 A0 is the first pair let through.
  if (lead >= 0xC2 && lead <= 0xDF && follows(at + 1)) return lead == 0xC2 && byte(at + 1) < 0xA0 ? 0 : 2;
  if (lead >= 0xE0 && lead <= 0xEF && follows(at + 1) && follows(at + 2)) {
    // E0 before a byte below A0 is an overlong form; ED before A0 or more is a surrogate, as ED A0
    // 80 would be U+D800.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && follows(at + 1) && follows(at + 2) && follows(at + 3)) {
    // F0 before a byte below 90 is overlong, and F4 before 90 or more lies above U+10FFFF.
    if ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string quotedInput(std::string_view text, size_t most) {
  std::string out = "`";
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = printableCharacter(text, at);
    // The cut counts input bytes, not the longer escapes: with 60 allowed, a three-byte character
    // at offset 58 would end at 61 and is left out whole.
    if (at + std::max<size_t>(length, 1) > most) break;
    if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[at++]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += format("\\x%02x", c);
    }
  }
  if (at < text.size()) out += "\u2026";
  return out + "'";
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring call uses up its argument list, so it gets the copy and the second call reads
  // args.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
    out.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
  return out;
}

}  // namespace platform
