// Error types that host operations raise to their callers. Each carries the
// message text exactly as callers (and script code) see it.
#pragma once

#include <stdexcept>
#include <string>

namespace HotDll::Core {

/// A bad argument; ParamName names the parameter at fault, when there is one.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string paramName, const std::string& message)
      : std::invalid_argument(message), ParamName(std::move(paramName)) {}
  explicit ArgumentError(const std::string& message) : std::invalid_argument(message) {}
  std::string ParamName;
};

/// An argument outside the range the operation accepts.
class ArgumentRangeError : public std::out_of_range {
 public:
  ArgumentRangeError(std::string paramName, const std::string& message)
      : std::out_of_range(message), ParamName(std::move(paramName)) {}
  std::string ParamName;
};

/// An input/output failure, such as a seek before the start of a stream.
class IOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// An operation the object never supports (writing to a read-only stream).
class NotSupportedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// A member the object does not hand out.
class UnauthorizedAccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Something the operation needs is not there (an unloaded settings asset).
class MissingObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// AES could not run: an unusable key, a bad length or bad padding.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace HotDll::Core
