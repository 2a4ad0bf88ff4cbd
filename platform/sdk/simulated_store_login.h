// A local store login for the app and the tests: accounts, outcomes, the
// delivery thread and delays are settings; calls are recorded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/sdk/delivery.h"
#include "platform/sdk/store_login.h"

namespace sdk {

enum class LoginOutcome { Success, Cancel, Error };

struct SimulatedStoreOptions {
  Delivery Results{};
  LoginOutcome Login = LoginOutcome::Success;
  /// The code and message of LoginOutcome::Error; a cancel always answers
  /// StoreError::kCancelled with CancelMessage.
  int32_t ErrorCode = 40001;
  std::string ErrorMessage = "network unavailable";
  std::string CancelMessage = "the player closed the login page";
  /// The account a successful login answers with.
  StoreUser Account = {{{"nickname", std::string("Player")}, {"avatar", std::string("https://avatar.invalid/1.png")}}};
  /// A login kept from an earlier run; a successful login sets it.
  bool LoggedIn = false;
  bool CurrentUserFails = false;
  bool ProfileFails = false;
  std::string ProfileError = "profile unavailable";
  StoreProfile Profile = {"Player", "https://avatar.invalid/1.png", "open-1001", "union-1001"};
};

class SimulatedStoreLogin final : public StoreLogin {
 public:
  explicit SimulatedStoreLogin(SimulatedStoreOptions options = {});
  ~SimulatedStoreLogin() override;

  void Init(const StoreConfig& config) override;
  void Login(std::function<void(Result<StoreUser>)> done) override;
  void GetCurrentUser(std::function<void(Result<std::optional<StoreUser>>)> done) override;
  void FetchProfile(std::function<void(Result<StoreProfile>)> done) override;

  void SetOptions(SimulatedStoreOptions options);
  SimulatedStoreOptions Options() const;
  std::vector<std::string> Calls() const;
  /// The configuration of the last Init (tests check it arrived whole).
  StoreConfig Config() const;
  void FlushWorker() { m_worker.Flush(); }

 private:
  void Record(std::string call);

  mutable std::mutex m_mutex;
  SimulatedStoreOptions m_options;
  StoreConfig m_config;
  std::vector<std::string> m_calls;
  WorkerThread m_worker;
};

}  // namespace sdk
