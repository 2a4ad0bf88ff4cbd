// The engine's log: three levels, one global switch and any number of sinks.
// Every function here may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

/// A receiver of log lines. Write is called under the log's lock, one line at
/// a time and never concurrently; a sink must not log from inside Write.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view text) = 0;
};

/// Writes lines to stdout; warnings and errors carry a "[warning] " or
/// "[error] " prefix, information lines none.
class ConsoleSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view text) override;
};

struct LogLine {
  LogLevel Level = LogLevel::Info;
  std::string Text;
  bool operator==(const LogLine&) const = default;
};

/// Collects every line written while it lives: attaches itself on
/// construction and detaches on destruction. Meant for tests.
class CaptureSink final : public LogSink {
 public:
  CaptureSink();
  ~CaptureSink() override;
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  void Write(LogLevel level, std::string_view text) override;
  std::vector<LogLine> Lines() const;
  /// The texts alone, in order.
  std::vector<std::string> Texts() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<LogLine> m_lines;
};

struct Debug {
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  /// While disabled, every line is dropped before it reaches any sink.
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  /// Sinks are not owned: a sink must be removed before it is destroyed.
  /// Adding a sink twice has no further effect.
  static void AddSink(LogSink& sink);
  static void RemoveSink(LogSink& sink);
  /// The console sink that is attached from start-up; remove it to keep the
  /// log off stdout.
  static ConsoleSink& Console();
};

}  // namespace engine
