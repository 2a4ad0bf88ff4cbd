// The telemetry upload: the signing and URL building of one record, and a
// burst of 2,000 records sent in one frame to the loopback data server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/engine/log.h"
#include "platform/sdk/service_settings.h"
#include "telemetry/telemetry.h"

namespace {

constexpr const char* kSign = "00112233445566778899aabbccddeeff";

// What the upload thread does before it posts: the signed query in the
// map's order and the URL around it.
void BM_TokenAndUrl(benchmark::State& state) {
  const std::string base = "http://127.0.0.1:7200/ZR_Game_Data_ServerKTPW/";
  const std::string player = "open-1001";
  int64_t ticks = 638'700'000'000'000'000;
  for (auto _ : state) {
    RequestDataMap map;
    map.Set("date", std::to_string(++ticks));
    map.Set("playerID", player);
    map.Set("sign", kSign);
    const std::string token = ZRTools::MakeToken(map).value_or("");
    map.Remove("sign");
    map.Set("token", token);
    map.Set("playerID", ZRTools::UrlEncode(player));
    std::string url = base + ZRRBIMgr::kAction + "?" + ZRTools::genUrlParas(map).value_or("");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_TokenAndUrl);

void BM_Burst2000(benchmark::State& state) {
  engine::Debug::RemoveSink(engine::Debug::Console());
  ZR::DataServerStandIn server(kSign);
  server.Start();
  sdk::ServiceSettings::Set(sdk::keys::TelemetryUrl, server.BaseAddress());
  sdk::ServiceSettings::Set(sdk::keys::TelemetrySign, kSign);
  LogMgr::Instance().playerId.Set("open-1001");
  ZR::ModelLogOne one;
  one.model = "playerHeart";
  one.list.push_back(LogMgr::Instance().CreateGeneralMsg()->ToString());
  const std::string envelope = ZR::ModelLogOne::EnvelopeJson(one);
  constexpr int kRecords = 2000;
  int lost = 0;
  double seconds = 0;
  for (auto _ : state) {
    server.Clear();
    ZRRBIMgr::Instance().ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) ZRRBIMgr::Instance().PutLog(envelope);
    ZRRBIMgr::Instance().WaitIdle(std::chrono::minutes(2));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lost = kRecords - server.Accepted();
  }
  state.counters["records_per_second"] = kRecords / seconds;
  state.counters["peak_threads"] = ZRRBIMgr::Instance().PeakThreads();
  state.counters["lost"] = lost;
  LogMgr::Instance().playerId.Set("");
  sdk::ServiceSettings::Reset();
}
BENCHMARK(BM_Burst2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
