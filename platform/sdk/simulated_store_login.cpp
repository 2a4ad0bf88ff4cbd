/*
 * Answers login, current user and profile requests from settings instead of a real store. Each
 * request records its name, copies the options, builds a result holding either a value or an
 * error, and delivers it as the Results setting says. The requests are tied together by the
 * LoggedIn option: a successful login sets it, and the other two read it. One mutex guards the
 * options, configuration and call list, and is free again before a callback is delivered.
 */
#include "platform/sdk/simulated_store_login.h"

#include <utility>

namespace sdk {
namespace {
StoreLogin* g_current = nullptr;

// T cannot be deduced from an exception_ptr, so callers name it. Value stays empty here, as Error
// stays null in Success, which keeps exactly one of them set.
template <class T>
StoreLogin::Result<T> Failure(std::exception_ptr error) {
  StoreLogin::Result<T> result;
  result.Error = std::move(error);
  return result;
}
template <class T>
StoreLogin::Result<T> Success(T value) {
  StoreLogin::Result<T> result;
  result.Value = std::move(value);
  return result;
}
}  // namespace

StoreLogin& StoreLogin::Current() {
  if (g_current != nullptr) return *g_current;
  static SimulatedStoreLogin* const fallback = new SimulatedStoreLogin();  // kept for the whole run
  return *fallback;
}

void StoreLogin::SetCurrent(StoreLogin* store) { g_current = store; }

SimulatedStoreLogin::SimulatedStoreLogin(SimulatedStoreOptions options) : m_options(std::move(options)) {}

SimulatedStoreLogin::~SimulatedStoreLogin() {
  // Leaves a store that has since replaced this one in place.
  if (g_current == this) g_current = nullptr;
}

void SimulatedStoreLogin::Init(const StoreConfig& config) {
  // Record locks the same non-recursive mutex, so it has to finish before the lock below is taken.
  Record("Init");
  std::lock_guard lock(m_mutex);
  m_config = config;
}

void SimulatedStoreLogin::Login(std::function<void(Result<StoreUser>)> done) {
  Record("Login");
  SimulatedStoreOptions options = Options();
  Result<StoreUser> result;
  switch (options.Login) {
    case LoginOutcome::Success: {
      std::lock_guard lock(m_mutex);
      // Written to the live options, not the copy, and before the callback is delivered: a
      // GetCurrentUser made right after Login already finds the account. A later SetOptions
      // overwrites the flag with its own.
      m_options.LoggedIn = true;
      result = Success(options.Account);
      break;
    }
    case LoginOutcome::Cancel:
      result = Failure<StoreUser>(std::make_exception_ptr(StoreError(StoreError::kCancelled, options.CancelMessage)));
      break;
    case LoginOutcome::Error:
      result = Failure<StoreUser>(std::make_exception_ptr(StoreError(options.ErrorCode, options.ErrorMessage)));
      break;
  }
  // The result is fixed by now, so a delay postpones the answer without changing it. The callback
  // must not be empty, since it is called unchecked.
  Deliver(options.Results, m_worker, [done = std::move(done), result = std::move(result)] { done(result); });
}

void SimulatedStoreLogin::GetCurrentUser(std::function<void(Result<std::optional<StoreUser>>)> done) {
  Record("GetCurrentUser");
  const SimulatedStoreOptions options = Options();
  Result<std::optional<StoreUser>> result;
  if (options.CurrentUserFails) {
    result = Failure<std::optional<StoreUser>>(
        std::make_exception_ptr(StoreError(options.ErrorCode, options.ErrorMessage)));
  } else {
    // Nobody logged in is a success, not an error: Value is set and holds an empty optional, so a
    // caller has to look at both levels.
    result = Success(options.LoggedIn ? std::optional<StoreUser>(options.Account) : std::nullopt);
  }
  Deliver(options.Results, m_worker, [done = std::move(done), result = std::move(result)] { done(result); });
}

void SimulatedStoreLogin::FetchProfile(std::function<void(Result<StoreProfile>)> done) {
  Record("FetchProfile");
  const SimulatedStoreOptions options = Options();
  Result<StoreProfile> result;
  if (options.ProfileFails || !options.LoggedIn) {
    // A configured failure takes precedence over the missing login. Both carry ErrorCode, 40001 by
    // default, so only the message tells them apart.
    const std::string message = options.ProfileFails ? options.ProfileError : "not logged in";
    result = Failure<StoreProfile>(std::make_exception_ptr(StoreError(options.ErrorCode, message)));
  } else {
    result = Success(options.Profile);
  }
  Deliver(options.Results, m_worker, [done = std::move(done), result = std::move(result)] { done(result); });
}

void SimulatedStoreLogin::SetOptions(SimulatedStoreOptions options) {
  std::lock_guard lock(m_mutex);
  m_options = std::move(options);
}

SimulatedStoreOptions SimulatedStoreLogin::Options() const {
  std::lock_guard lock(m_mutex);
  return m_options;
}

std::vector<std::string> SimulatedStoreLogin::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

StoreConfig SimulatedStoreLogin::Config() const {
  std::lock_guard lock(m_mutex);
  return m_config;
}

void SimulatedStoreLogin::Record(std::string call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

}  // namespace sdk
