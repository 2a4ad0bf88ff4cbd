// A development stand-in for the telemetry data server, on loopback: it
// checks each upload's signed query with the signing constant and keeps the
// records it accepted, in memory and as readable lines in a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/loopback_server.h"

namespace ZR {

class DataServerStandIn {
 public:
  static constexpr const char* kPath = "/ZR_Game_Data_ServerKTPW/put_molog";

  struct Record {
    std::string Date;      ///< the query's tick count
    std::string PlayerId;  ///< decoded
    std::string Model;
    std::string Line;      ///< the record line, U+0001 separators and all
  };

  /// `sign` is the constant the tokens must be made with. With a file, every
  /// accepted record is appended to it as one line: tick count, player id,
  /// module and the values with " | " between them, tab-separated.
  explicit DataServerStandIn(std::string sign, std::filesystem::path recordFile = {});
  ~DataServerStandIn();

  /// Binds 127.0.0.1 (0: an ephemeral port); returns the port.
  int Start(int port = 0);
  void Stop();
  /// "http://127.0.0.1:PORT/ZR_Game_Data_ServerKTPW/": the uploader's base address.
  std::string BaseAddress() const;

  /// What accepted uploads are answered with; a JSON reply of resultCode 1
  /// unless changed.
  void SetReply(std::string json);

  /// Forgets the requests and records so far and restores the usual reply.
  void Clear();

  int Accepted() const;
  int Rejected() const;
  std::vector<Record> Records() const;
  /// The raw query of every request, in arrival order.
  std::vector<std::string> Queries() const;

 private:
  net::ServerResponse Answer(const net::ServerRequest& request);

  const std::string m_sign;
  net::LoopbackServer m_server;
  mutable std::mutex m_mutex;
  std::ofstream m_file;
  std::string m_reply;
  int m_rejected = 0;
  std::vector<Record> m_records;
  std::vector<std::string> m_queries;
};

}  // namespace ZR
