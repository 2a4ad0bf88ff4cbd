// Object: a value held by reference, as a holder of "any object" holds it.
// Script values and host records reach bindable values through it; text is
// the common case and has its own kind.
#pragma once

#include <memory>
#include <string>

namespace HotDll::Core {

class ObjectValue {
 public:
  virtual ~ObjectValue() = default;
  /// The object's own text form.
  virtual std::string ToString() const = 0;
  /// The object's own value equality; identity unless a kind says otherwise.
  virtual bool Equals(const ObjectValue& other) const { return this == &other; }
};

/// Text held as an object: equal to other text of the same content.
class TextObject final : public ObjectValue {
 public:
  explicit TextObject(std::string text) : Text(std::move(text)) {}
  std::string ToString() const override { return Text; }
  bool Equals(const ObjectValue& other) const override {
    auto* text = dynamic_cast<const TextObject*>(&other);
    return text != nullptr && text->Text == Text;
  }
  const std::string Text;
};

/// No object is an empty pointer.
using Object = std::shared_ptr<const ObjectValue>;

inline Object MakeText(std::string text) { return std::make_shared<const TextObject>(std::move(text)); }

}  // namespace HotDll::Core
