/*
 * Looks a setting up in three layers, and the first non-empty text wins: a value set for this run,
 * the environment, then the parsed file. The first and last are maps in one store shared by the
 * whole process behind one mutex; the environment is read outside that lock. Loading a file
 * replaces the file layer whole, and Reset empties both maps but cannot touch the environment.
 */
#include "platform/sdk/service_settings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace sdk {
namespace {

// The std::less<> comparator lets find take a string_view without building a std::string first.
struct Store {
  std::mutex Mutex;
  std::map<std::string, std::string, std::less<>> Overrides;
  std::map<std::string, std::string, std::less<>> File;
};

Store& TheStore() {
  static Store* const store = new Store();  // read by upload threads until exit
  return *store;
}

}  // namespace

std::string ServiceSettings::EnvironmentName(std::string_view key) {
  std::string name = "QUILL_";
  // '.' and '_' both end up as '_', so "a.b" and "a_b" share one variable. The unsigned char cast
  // matters because std::toupper is undefined for negative values.
  for (char c : key) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::optional<std::string> ServiceSettings::Get(std::string_view key) {
  Store& store = TheStore();
  {
    std::lock_guard lock(store.Mutex);
    // An empty override counts as absent, so Set(key, "") uncovers the lower layers instead of
    // hiding them.
    if (auto it = store.Overrides.find(key); it != store.Overrides.end() && !it->second.empty()) return it->second;
  }
  // getenv is safe beside other readers; nothing in the host sets variables.
  if (const char* env = std::getenv(EnvironmentName(key).c_str()); env != nullptr && *env != '\0') return env;
  std::lock_guard lock(store.Mutex);
  if (auto it = store.File.find(key); it != store.File.end() && !it->second.empty()) return it->second;
  return std::nullopt;
}

std::string ServiceSettings::GetOr(std::string_view key, std::string_view fallback) {
  auto value = Get(key);
  return value ? *value : std::string(fallback);
}

void ServiceSettings::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the service settings file " + file.string());
  // With exceptions off, a syntax error yields a discarded value, which is not an object, so the
  // next check reports it without quoting the file's text.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) throw std::runtime_error("the service settings file " + file.string() + " is not a JSON object");
  // Filled aside and moved in only once each member has passed, so a file that throws leaves the
  // earlier values in place.
  std::map<std::string, std::string, std::less<>> values;
  for (const auto& [key, value] : doc.items()) {
    // The message names the key only: the value may be a credential.
    if (!value.is_string())
      throw std::runtime_error("the service setting \"" + key + "\" in " + file.string() + " is not a text");
    values[key] = value.get<std::string>();
  }
  std::lock_guard lock(TheStore().Mutex);
  TheStore().File = std::move(values);
}

void ServiceSettings::Set(std::string_view key, std::string value) {
  std::lock_guard lock(TheStore().Mutex);
  TheStore().Overrides[std::string(key)] = std::move(value);
}

void ServiceSettings::Reset() {
  std::lock_guard lock(TheStore().Mutex);
  TheStore().Overrides.clear();
  TheStore().File.clear();
}

}  // namespace sdk
