#include "platform/engine/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace engine {
namespace {

struct LogState {
  std::mutex Mutex;
  std::vector<LogSink*> Sinks;
  std::atomic<bool> Enabled{true};
  ConsoleSink Console;

  LogState() { Sinks.push_back(&Console); }
};

// Built on first use, so that objects logging during static initialisation of
// other libraries find it ready; never destroyed, so that lines logged during
// static destruction still have somewhere to go.
LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

}  // namespace

void ConsoleSink::Write(LogLevel level, std::string_view text) {
  const char* prefix = "";
  if (level == LogLevel::Warning) prefix = "[warning] ";
  if (level == LogLevel::Error) prefix = "[error] ";
  std::fprintf(stdout, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

CaptureSink::CaptureSink() { Debug::AddSink(*this); }
CaptureSink::~CaptureSink() { Debug::RemoveSink(*this); }

void CaptureSink::Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(m_mutex);
  m_lines.push_back({level, std::string(text)});
}

std::vector<LogLine> CaptureSink::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

std::vector<std::string> CaptureSink::Texts() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> texts;
  texts.reserve(m_lines.size());
  for (const auto& line : m_lines) texts.push_back(line.Text);
  return texts;
}

void CaptureSink::Clear() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
}

void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }

void Debug::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  if (!state.Enabled.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(state.Mutex);
  for (LogSink* sink : state.Sinks) sink->Write(level, text);
}

void Debug::SetEnabled(bool enabled) { State().Enabled.store(enabled); }
bool Debug::IsEnabled() { return State().Enabled.load(); }

void Debug::AddSink(LogSink& sink) {
  LogState& state = State();
  std::lock_guard lock(state.Mutex);
  if (std::find(state.Sinks.begin(), state.Sinks.end(), &sink) == state.Sinks.end())
    state.Sinks.push_back(&sink);
}

// Taking the same lock as Write means that once this returns no Write on the
// sink is still running, so the caller may destroy it.
void Debug::RemoveSink(LogSink& sink) {
  LogState& state = State();
  std::lock_guard lock(state.Mutex);
  std::erase(state.Sinks, &sink);
}

ConsoleSink& Debug::Console() { return State().Console; }

}  // namespace engine
