// The game store's login as the host uses it: initialise with the game's
// client settings, log in, ask for the current user, fetch the profile.
// Results arrive through callbacks, on the thread the SDK delivers on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace sdk {

enum class StoreRegion : int32_t { China = 0, Global = 1 };

struct StoreConfig {
  std::string ClientId;
  std::string ClientToken;  ///< a credential
  std::string ServerUrl;
  StoreRegion Region = StoreRegion::China;
};

/// A value of a logged-in user's record.
using StoreValue = std::variant<std::monostate, std::string, int64_t, double, bool>;

/// The logged-in account as the login step answers it, read by key.
struct StoreUser {
  std::map<std::string, StoreValue> Values;
};

struct StoreProfile {
  std::string name;
  std::string avatar;
  std::string openid;
  std::string unionid;
};

/// An error the SDK reports, with its code. 80002 means the player cancelled.
class StoreError : public std::runtime_error {
 public:
  StoreError(int32_t code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int32_t Code() const { return m_code; }
  static constexpr int32_t kCancelled = 80002;

 private:
  int32_t m_code;
};

class StoreLogin {
 public:
  /// Exactly one of the two is set.
  template <class T> struct Result {
    std::optional<T> Value;
    std::exception_ptr Error;
  };
  virtual ~StoreLogin() = default;
  virtual void Init(const StoreConfig& config) = 0;
  /// Logs in with the store account, without extra permissions.
  virtual void Login(std::function<void(Result<StoreUser>)> done) = 0;
  /// The stored login, or nullopt when nobody is logged in.
  virtual void GetCurrentUser(std::function<void(Result<std::optional<StoreUser>>)> done) = 0;
  virtual void FetchProfile(std::function<void(Result<StoreProfile>)> done) = 0;

  /// The store the host uses; the simulated one unless replaced.
  static StoreLogin& Current();
  static void SetCurrent(StoreLogin* store);
};

}  // namespace sdk
