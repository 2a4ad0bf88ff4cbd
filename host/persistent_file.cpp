/*
 * Stores small text files directly under the engine's persistent data path and registers the class
 * for script code. Exists, ReadAllText, WriteAllText and Delete each build their path through
 * PathOf, which throws when IsPlainName turns the name down, so a refused name never reaches the
 * file system. The folder is asked for on every call, so a changed data path applies from the next
 * one.
 */
#include "host/persistent_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/reflect/builder.h"

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& name) {
  if (!PersistentFile::IsPlainName(name))
    throw std::invalid_argument("PersistentFile: '" + name + "' is not a plain file name");
  return fs::path(engine::Application::PersistentDataPath()) / name;
}

}  // namespace

bool PersistentFile::IsPlainName(const std::string& name) {
  // The empty check comes first because front() needs a character. Barring a leading dot also
  // shuts out "." and "..".
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool PersistentFile::Exists(const std::string& name) {
  std::error_code error;
  return fs::is_regular_file(PathOf(name), error);
}

std::string PersistentFile::ReadAllText(const std::string& name) {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A file that cannot be opened gives the same empty text as one without content.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PersistentFile::WriteAllText(const std::string& name, const std::string& text) {
  const fs::path path = PathOf(name);
  fs::path temporary = path;
  temporary += ".writing";
  {
    // The enclosing block closes the stream before the rename; "save.json" is first written as
    // "save.json.writing" in the same folder.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("PersistentFile: cannot write " + temporary.string() + ": " + std::strerror(errno));
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    throw std::runtime_error("PersistentFile: cannot replace " + path.string());
  }
}

bool PersistentFile::Delete(const std::string& name) {
  std::error_code error;
  return fs::remove(PathOf(name), error);
}

QUILL_REFLECT(PersistentFile, "PersistentFile") {
  t.Static();
  t.StaticMethod("Exists", &PersistentFile::Exists);
  t.StaticMethod("ReadAllText", &PersistentFile::ReadAllText);
  t.StaticMethod("WriteAllText", &PersistentFile::WriteAllText);
  t.StaticMethod("Delete", &PersistentFile::Delete);
  t.StaticMethod("IsPlainName", &PersistentFile::IsPlainName);
}
