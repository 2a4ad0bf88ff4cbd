// Ads, store login and the identity check as script code sees them:
// "RewardAdMgr" and the "RewardADS" component, "TapSdkMgr" with the value
// types "TapCallBackInfo" and "TapUserInfo", "VerifiedSDK" with
// "SslPolicyErrors". Callbacks are script functions: the ad and login ones
// run on the main thread; the identity check's runs on its own thread, and
// the runtime posts a script function called there to the main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/reflect/builder.h"
#include "services/reward_ads.h"
#include "services/tap_sdk_mgr.h"
#include "services/verified_sdk.h"

QUILL_REFLECT(RewardADS, "RewardADS") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.StaticField("mainThreadId", &RewardADS::mainThreadId);
  t.Field("callbackOnMainThread", &RewardADS::callbackOnMainThread);
  t.Field("IsLoadSuccess", &RewardADS::IsLoadSuccess);
  t.Field("ADSID", &RewardADS::ADSID);
  t.Method("InitSDK", &RewardADS::InitSDK);
  t.Method("LoadExpressRewardAd", &RewardADS::LoadExpressRewardAd);
  t.Method("ShowExpressRewardAd", &RewardADS::ShowExpressRewardAd);
  t.Method("RewardCallBack", &RewardADS::RewardCallBack);
  t.Method("LoadRewardCallBack", &RewardADS::LoadRewardCallBack);
  t.Method("GetIsLoadSuccess", &RewardADS::GetIsLoadSuccess);
  t.Method("SetADSID", &RewardADS::SetADSID);
}

QUILL_REFLECT(RewardAdMgr, "RewardAdMgr") {
  // The manager lives for the whole run; script code holds it without owning it.
  t.StaticProperty("Instance", [] { return std::shared_ptr<RewardAdMgr>(std::shared_ptr<RewardAdMgr>(), &RewardAdMgr::Instance()); });
  t.Field("m_ad", &RewardAdMgr::m_ad);
  t.Method("InitSDK", &RewardAdMgr::InitSDK);
  t.Method("LoadADS", &RewardAdMgr::LoadADS);
  t.Method("GetIsLoadSuccess", &RewardAdMgr::GetIsLoadSuccess);
  t.Method("ShowADS", &RewardAdMgr::ShowADS);
  t.Method("ADSRewardCallBack", &RewardAdMgr::ADSRewardCallBack);
  t.Method("ADSLoadRewardCallBack", &RewardAdMgr::ADSLoadRewardCallBack);
  t.Method("SetADSID", &RewardAdMgr::SetADSID);
}

QUILL_REFLECT(TapCallBackInfo, "TapCallBackInfo") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Code", &TapCallBackInfo::Code);
  t.Field("Msg", &TapCallBackInfo::Msg);
}

QUILL_REFLECT(TapUserInfo, "TapUserInfo") {
  t.ValueType();
  t.Constructor<>();
  t.Field("name", &TapUserInfo::name);
  t.Field("avatar", &TapUserInfo::avatar);
  t.Field("openid", &TapUserInfo::openid);
  t.Field("unionid", &TapUserInfo::unionid);
}

QUILL_REFLECT(TapSdkMgr, "TapSdkMgr") {
  t.Static();
  t.StaticMethod("InitSDK", &TapSdkMgr::InitSDK);
  t.StaticMethod("SetLoginCallBack", &TapSdkMgr::SetLoginCallBack);
  t.StaticMethod("SetGetCurrentLoginCallBack", &TapSdkMgr::SetGetCurrentLoginCallBack);
  t.StaticMethod("SetGetUserInfoCallBack", &TapSdkMgr::SetGetUserInfoCallBack);
  t.StaticMethod("LoginSDKAsync", &TapSdkMgr::LoginSDKAsync);
  t.StaticMethod("GetCurrentLogin", &TapSdkMgr::GetCurrentLogin);
  t.StaticMethod("GetUserInfoAsync", &TapSdkMgr::GetUserInfoAsync);
}

QUILL_REFLECT(SslPolicyErrors, "SslPolicyErrors") {
  t.Value("None", SslPolicyErrors::None);
  t.Value("RemoteCertificateNotAvailable", SslPolicyErrors::RemoteCertificateNotAvailable);
  t.Value("RemoteCertificateNameMismatch", SslPolicyErrors::RemoteCertificateNameMismatch);
  t.Value("RemoteCertificateChainErrors", SslPolicyErrors::RemoteCertificateChainErrors);
}

QUILL_REFLECT(VerifiedSDK, "VerifiedSDK") {
  t.Static();
  t.StaticMethod("Request", &VerifiedSDK::Request);
  t.StaticMethod("CheckValidationResult", &VerifiedSDK::CheckValidationResult);
}
