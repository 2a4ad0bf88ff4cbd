// The error every reader of the engine's JSON files raises for bad input.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

/// What() names the file (or the text's source name) and the place in it:
/// "line:column" for malformed JSON, a JSON pointer such as
/// "/objects/0/components/1/fields/speed" for content that does not fit.
class SerializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
