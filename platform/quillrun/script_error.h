// Errors the domain raises to host code.
#pragma once
#include <stdexcept>
#include <string>

namespace quillrun {

/// An error raised by script code (or by host code that script code called),
/// caught at the boundary of a host-to-script call.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string message, std::string stackTrace)
      : std::runtime_error(message + "\n" + stackTrace),
        m_message(std::move(message)),
        m_stackTrace(std::move(stackTrace)) {}
  /// The error's own text, without the trace.
  const std::string& Message() const { return m_message; }
  /// One frame a line, innermost first: "  at Ns.Type.Method (Dir/File.lua:12)".
  const std::string& StackTrace() const { return m_stackTrace; }

 private:
  std::string m_message;
  std::string m_stackTrace;
};

/// An assembly or symbol file that cannot be loaded: bad container, failed
/// verification, a chunk the interpreter refuses, a failing module top level.
/// Nothing of a refused assembly has run.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillrun
