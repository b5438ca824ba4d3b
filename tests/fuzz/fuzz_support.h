#pragma once
// What the fuzz targets share: an HTTP client that answers every request with the fuzzer's
// bytes, and a context that prints nowhere and never waits.
#include <ctime>
#include <sstream>
#include <string>

#include "core/context.h"
#include "platform/http.h"
#include "platform/system.h"

namespace torvane::fuzz {

class ScriptedHttp : public HttpClient {
 public:
  std::string body;
  int status = 200;
  HttpResponse send(const HttpRequest& request) override {
    HttpResponse response;
    response.status = status;
    response.reason = "OK";
    response.body = body;
    response.url = full_url(request);
    return response;
  }
};

class StillClock : public Clock {
 public:
  std::tm local_now() override {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 31;
    return t;
  }
};

class NoSleep : public Sleeper {
 public:
  void sleep(double) override {}
};

struct FuzzContext {
  ScriptedHttp http;
  StillClock clock;
  NoSleep sleeper;
  std::ostringstream printed;
  Output out{printed};
  Context ctx{http, clock, sleeper, out, ServiceBases{}, std::nullopt};
};

/// Every printed line must be one line without control characters.
inline void check_printed(const std::string& printed) {
  for (unsigned char c : printed)
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) __builtin_trap();
}

}  // namespace torvane::fuzz
