// A map from a first key to maps from a second key to values.
#pragma once

#include <unordered_map>

template <class K1, class K2, class V>
class MultiKeyDictionary : public std::unordered_map<K1, std::unordered_map<K2, V>> {
 public:
  using Inner = std::unordered_map<K2, V>;

  /// The inner map of key1, made empty and added first when it is absent,
  /// so reading never fails.
  Inner& operator[](const K1& key1) { return this->try_emplace(key1).first->second; }

  /// Whether key1 is present and its inner map holds key2; adds nothing.
  bool ContainsKey(const K1& key1, const K2& key2) const {
    auto outer = this->find(key1);
    return outer != this->end() && outer->second.count(key2) != 0;
  }
  bool ContainsKey(const K1& key1) const { return this->count(key1) != 0; }
};
