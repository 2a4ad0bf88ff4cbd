// The store login: initialise the store's SDK, log in, ask whether someone
// is logged in already, and fetch the player's profile (which also sets the
// telemetry player id). Script code starts each step on the main thread and
// gets its result through the callback it registered beforehand, on the
// main thread in a later frame. Nothing here logs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/http_helper.h"

namespace quillrun {
class AppDomain;
}

/// A login or profile result: Code 0 and the player's JSON, or an error
/// code (the store's for a login, -1 for a profile) and a message.
struct TapCallBackInfo {
  int32_t Code = 0;
  std::string Msg;
};

/// The player data serialised into TapCallBackInfo.Msg.
struct TapUserInfo {
  std::string name;
  std::string avatar;
  std::string openid;
  std::string unionid;
};

class TapSdkMgr {
 public:
  using TapCallBack = std::function<void(TapCallBackInfo)>;
  static constexpr const char* kCancelled = "登录取消";

  static inline TapCallBack LoginCallBackInfo;
  static inline std::function<void(bool)> GetCurrentLoginCallBack;
  static inline TapCallBack GetUserInfoCallBack;

  /// The script domain whose delegates InitSDK teaches the callback shape;
  /// the host points it at the launch sequence's domain.
  static inline std::function<quillrun::AppDomain*()> ScriptDomain;

  /// Registers the TapCallBackInfo callback shape with the script domain and
  /// initialises the store with the client settings ("store.client_id",
  /// "store.client_token", "store.server_url"), region mainland China.
  static void InitSDK();
  static void SetLoginCallBack(TapCallBack loginCallback) { LoginCallBackInfo = std::move(loginCallback); }
  static void SetGetCurrentLoginCallBack(std::function<void(bool)> action) { GetCurrentLoginCallBack = std::move(action); }
  static void SetGetUserInfoCallBack(TapCallBack action) { GetUserInfoCallBack = std::move(action); }

  /// Each returns a task that completes once the step has reported; a step
  /// that ends without a callback leaves it faulted.
  static std::shared_ptr<ZR::HttpTask> LoginSDKAsync();
  static std::shared_ptr<ZR::HttpTask> GetCurrentLogin();
  static std::shared_ptr<ZR::HttpTask> GetUserInfoAsync();

  /// Registers the callback shape with `domain` (InitSDK does it with
  /// ScriptDomain's; set-up does it too, so callbacks can be stored first).
  static void RegisterDelegates(quillrun::AppDomain& domain);
};
