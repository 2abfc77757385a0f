#pragma once
// A failure that a caller tells apart by its kind, not by its text: the kind
// decides what happens next (an exit status, an exception's type), the
// message says what failed to the person reading it.
//
//   platform::Failure failure;
//   if (!makeIt(failure)) return failure.kind == platform::FailureKind::OutOfMemory ? 3 : 1;
#include <string>

namespace platform {

enum class FailureKind {
  None,
  Refused,      // the input asks for what cannot be done
  OutOfMemory,  // memory that could not be had
};

struct Failure {
  FailureKind kind = FailureKind::None;
  std::string message;

  explicit operator bool() const { return kind != FailureKind::None; }
  void set(FailureKind failureKind, std::string text) {
    kind = failureKind;
    message = std::move(text);
  }
};

}  // namespace platform
