// The HTTP helper as script code sees it: "ZR.HttpHelper" with its nested
// "ZR.HttpHelper.AsyResultTag", the task "ZR.HttpTask", and the request and
// response records of the HTTP client as "Net.HttpRequest" and
// "Net.HttpResponse" (the client layer has no registrations of its own).
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_client.h"
#include "platform/reflect/builder.h"
#include "services/http_helper.h"

namespace {

// A missing text arrives as nil.
std::optional<std::string> TextOf(const reflect::Value& json) {
  if (json.IsNil()) return std::nullopt;
  return reflect::FromValue<std::string>(json);
}

// The request's headers as (name, value) pairs of two-entry arrays.
reflect::Value HeadersOf(const net::HeaderList& headers) {
  std::vector<reflect::Value> pairs;
  pairs.reserve(headers.size());
  for (const auto& [name, value] : headers)
    pairs.push_back(reflect::Value::Array({reflect::Value::String(name), reflect::Value::String(value)}));
  return reflect::Value::Array(std::move(pairs));
}

}  // namespace

QUILL_REFLECT(net::HttpRequest, "Net.HttpRequest") {
  t.Constructor<>();
  t.Field("Method", &net::HttpRequest::Method);
  t.Field("Url", &net::HttpRequest::Url);
  t.Field("Body", &net::HttpRequest::Body);
  t.Property("Headers", [](const net::HttpRequest& request) { return HeadersOf(request.Headers); });
}

QUILL_REFLECT(net::HttpResponse, "Net.HttpResponse") {
  t.Field("Status", &net::HttpResponse::Status);
  t.Field("Body", &net::HttpResponse::Body);
  t.Field("Error", &net::HttpResponse::Error);
  t.Property("Ok", &net::HttpResponse::Ok);
  t.Property("Headers", [](const net::HttpResponse& response) { return HeadersOf(response.Headers); });
  t.Method("Header", [](const net::HttpResponse& response, const std::string& name) -> reflect::Value {
    auto value = response.Header(name);
    return value ? reflect::Value::String(*value) : reflect::Value();
  });
}

QUILL_REFLECT(ZR::HttpTask, "ZR.HttpTask") {
  t.Property("IsCompleted", &ZR::HttpTask::IsCompleted);
  t.Property("IsFaulted", &ZR::HttpTask::IsFaulted);
  t.Property("Error", &ZR::HttpTask::Error);
}

QUILL_REFLECT(ZR::HttpHelper::AsyResultTag, "ZR.HttpHelper.AsyResultTag") {
  using Tag = ZR::HttpHelper::AsyResultTag;
  t.Constructor<>();
  t.Field("obj", &Tag::obj);
  t.Field("req", &Tag::req);
  t.Field("callback", &Tag::callback);
}

QUILL_REFLECT(ZR::HttpHelper, "ZR.HttpHelper") {
  using ZR::HttpHelper;
  t.Static();
  t.StaticMethod("HttpRequest", [](const std::string& url, const reflect::Value& json) {
    return HttpHelper::HttpRequest(url, TextOf(json));
  });
  // The callback runs on the HTTP client's worker thread; a script function
  // passed here is posted to the main thread by the runtime's delegate.
  t.StaticMethod("HttpRequestAsync", [](const std::string& url, const reflect::Value& json,
                                        ZR::HttpAsyncCallback sendCallback, const reflect::Value& callBackState) {
    HttpHelper::HttpRequestAsync(url, TextOf(json), std::move(sendCallback), callBackState);
  });
  t.StaticMethod("HttpRequestAsync", [](const std::string& url, const reflect::Value& json,
                                        ZR::HttpAsyncCallback sendCallback) {
    HttpHelper::HttpRequestAsync(url, TextOf(json), std::move(sendCallback));
  });
  t.StaticMethod("HttpTaskRequest", [](const std::string& url, const reflect::Value& json,
                                       ZR::HttpAsyncCallback sendCallback, const reflect::Value& callBackState) {
    return HttpHelper::HttpTaskRequest(url, TextOf(json), std::move(sendCallback), callBackState);
  });
  t.StaticMethod("HttpTaskRequest", [](const std::string& url, const reflect::Value& json,
                                       ZR::HttpAsyncCallback sendCallback) {
    return HttpHelper::HttpTaskRequest(url, TextOf(json), std::move(sendCallback));
  });
}
