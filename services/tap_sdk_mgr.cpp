/*
 * Turns the store SDK's answers into a registered callback and a task that the caller can watch. A
 * step notes whether it starts on the main thread and asks the store; the answer then passes
 * through Resume, which picks the thread, and Complete, which runs the reporting code and ends the
 * task. The callbacks are shared static state, read only when a result is reported. Login and
 * current-user steps can end faulted without a callback, while a failed profile fetch is reported
 * as code -1.
 */
#include "services/tap_sdk_mgr.h"

#include <exception>
#include <stdexcept>
#include <typeindex>

#include "platform/engine/main_thread.h"
#include "platform/json/json_mapper.h"
#include "platform/quillrun/app_domain.h"
#include "platform/sdk/service_settings.h"
#include "platform/sdk/store_login.h"
#include "telemetry/log_mgr.h"

namespace {

// The step goes on where it was started: a step started on the main thread
// resumes there in a later frame, any other where the store delivered.
void Resume(bool onMain, std::function<void()> next) {
  if (onMain) {
    // Posts even if the store answers on the main thread at once, so the callback does not run
    // inside the call that started the step.
    engine::MainThread::Post(std::move(next));
  } else {
    next();
  }
}

// Runs the continuation, completing the task; an error escaping it faults
// the task and nothing else, as an awaited step that throws would.
void Complete(const std::shared_ptr<ZR::HttpTask>& task, const std::function<void()>& body) {
  // The task finishes only after the body has returned, so whoever sees it completed knows the
  // callback is through. An exception thrown by the callback itself also lands here and faults the
  // task.
  try {
    body();
    task->Finish();
  } catch (const std::exception& e) {
    task->Finish(std::string(e.what()));
  }
}

// Throws both for a missing key and for a value of another type. A "nickname" holding the integer
// 7, for example, faults the login task and no callback runs.
std::string Text(const sdk::StoreUser& user, const char* key) {
  auto it = user.Values.find(key);
  if (it == user.Values.end() || !std::holds_alternative<std::string>(it->second))
    throw std::invalid_argument(std::string("the store user's \"") + key + "\" is not a text");
  return std::get<std::string>(it->second);
}

}  // namespace

void TapSdkMgr::RegisterDelegates(quillrun::AppDomain& domain) {
  quillrun::DelegateManager& delegates = domain.Delegates();
  delegates.RegisterMethodDelegate<TapCallBackInfo>();
  // InitSDK and the host's set-up may both register with the same domain; the check keeps the
  // convertor from being registered a second time.
  if (!delegates.HasConvertor(std::type_index(typeid(TapCallBack))))
    delegates.RegisterDelegateConvertor<TapCallBack>("Action<TapCallBackInfo>");
}

void TapSdkMgr::InitSDK() {
  // Both an unset ScriptDomain and one that returns null are accepted: the registration is skipped
  // and the store is still initialised.
  if (ScriptDomain) {
    if (quillrun::AppDomain* domain = ScriptDomain()) RegisterDelegates(*domain);
  }
  sdk::StoreConfig config;
  config.ClientId = sdk::ServiceSettings::GetOr(sdk::keys::StoreClientId);
  config.ClientToken = sdk::ServiceSettings::GetOr(sdk::keys::StoreClientToken);
  config.ServerUrl = sdk::ServiceSettings::GetOr(sdk::keys::StoreServerUrl);
  config.Region = sdk::StoreRegion::China;
  sdk::StoreLogin::Current().Init(config);
}

std::shared_ptr<ZR::HttpTask> TapSdkMgr::LoginSDKAsync() {
  auto task = std::make_shared<ZR::HttpTask>();
  // Asked now, because inside the store's callback the answer would describe the delivering thread
  // and not the caller's.
  const bool onMain = engine::MainThread::IsMainThread();
  sdk::StoreLogin::Current().Login([task, onMain](sdk::StoreLogin::Result<sdk::StoreUser> result) {
    // The result moves into the closure because a posted step runs after the store's callback, and
    // its parameter, are gone.
    Resume(onMain, [task, result = std::move(result)] {
      Complete(task, [&] {
        TapCallBackInfo info;
        if (result.Error) {
          // Rethrowing is how the stored exception's type and code are reached. Cancelling gives
          // code 80002 with the fixed text kCancelled; another store error, such as 40001, keeps
          // its own code and message.
          try {
            std::rethrow_exception(result.Error);
          } catch (const sdk::StoreError& e) {
            info.Code = e.Code();
            info.Msg = e.Code() == sdk::StoreError::kCancelled ? kCancelled : e.what();
          }
          // Any other error leaves Complete and faults the task: no callback.
        } else {
          // The login answers no ids: those come with the profile.
          const TapUserInfo user{Text(*result.Value, "nickname"), Text(*result.Value, "avatar"), "", ""};
          info.Code = 0;
          info.Msg = json::JsonMapper::ToJson(user);
        }
        if (LoginCallBackInfo) LoginCallBackInfo(info);
      });
    });
  });
  return task;
}

std::shared_ptr<ZR::HttpTask> TapSdkMgr::GetCurrentLogin() {
  auto task = std::make_shared<ZR::HttpTask>();
  const bool onMain = engine::MainThread::IsMainThread();
  sdk::StoreLogin::Current().GetCurrentUser([task, onMain](sdk::StoreLogin::Result<std::optional<sdk::StoreUser>> result) {
    Resume(onMain, [task, result = std::move(result)] {
      Complete(task, [&] {
        // An error leaves before the callback, so a failed question is not mistaken for "not
        // logged in", which is reported as false.
        if (result.Error) std::rethrow_exception(result.Error);
        if (GetCurrentLoginCallBack) GetCurrentLoginCallBack(result.Value->has_value());
      });
    });
  });
  return task;
}

std::shared_ptr<ZR::HttpTask> TapSdkMgr::GetUserInfoAsync() {
  auto task = std::make_shared<ZR::HttpTask>();
  const bool onMain = engine::MainThread::IsMainThread();
  sdk::StoreLogin::Current().FetchProfile([task, onMain](sdk::StoreLogin::Result<sdk::StoreProfile> result) {
    Resume(onMain, [task, result = std::move(result)] {
      Complete(task, [&] {
        TapCallBackInfo info;
        // Unlike the login, this turns any standard exception into a reported -1, so the task
        // completes without a fault.
        try {
          if (result.Error) std::rethrow_exception(result.Error);
          const sdk::StoreProfile& p = *result.Value;
          const TapUserInfo user{p.name, p.avatar, p.openid, p.unionid};
          info.Msg = json::JsonMapper::ToJson(user);
          // Set after the JSON is built and before the callback runs, so the callback already sees
          // the new player id.
          LogMgr::Instance().playerId.Set(p.openid);
          info.Code = 0;
        } catch (const std::exception& e) {
          // A failed fetch leaves the player id as it was.
          info.Code = -1;
          info.Msg = e.what();
        }
        // Outside the try, so an exception from the callback faults the task and does not become a
        // second report with -1.
        if (GetUserInfoCallBack) GetUserInfoCallBack(info);
      });
    });
  });
  return task;
}
