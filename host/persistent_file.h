// Small text files of the game's own in the persistent data folder (saved
// settings, progress), for script code, which has no file access of its
// own. A file is named by a plain name, never a path, so script code
// cannot reach outside that folder. Main thread only.
#pragma once

#include <string>

class PersistentFile {
 public:
  /// Whether the named file exists. Throws std::invalid_argument for a name
  /// that is not a plain file name (see IsPlainName).
  static bool Exists(const std::string& name);
  /// The file's text; empty when there is no such file.
  static std::string ReadAllText(const std::string& name);
  /// Replaces the file's text. The text goes to a temporary file first and
  /// is renamed over the old one, so an interrupted write keeps the old
  /// file whole. Throws std::runtime_error when it cannot be written.
  static void WriteAllText(const std::string& name, const std::string& text);
  /// Removes the file; false when there was none.
  static bool Delete(const std::string& name);

  /// 1 to 64 characters of letters, digits, "_", "-" and ".", not
  /// beginning with "."; anything else could name a path or a hidden file.
  static bool IsPlainName(const std::string& name);
};
