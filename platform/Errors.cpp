#include "platform/Errors.h"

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
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

RaisedError::RaisedError(std::string_view condition, std::string_view message)
    : std::runtime_error(reportText("error", condition, message, "")),
      condition_(condition),
      message_(message.substr(0, message.size() - (!message.empty() && message.back() == '\n' ? 1 : 0))) {}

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

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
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
