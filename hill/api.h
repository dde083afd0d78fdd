// The hill's HTTP side: the API under /api/v1 (JSON, one error shape),
// the worker's lease calls, the page's files and routes, events as
// Server-Sent Events and an Atom feed, /healthz and /metrics. Thin handlers
// over THillService: each reads its request, asks the service, answers.
#pragma once

#include <memory>
#include <string>

#include "hill/service.h"

namespace httplib {
class Server;
}

namespace kvirlan::hill {

struct TApiOptions {
    // The built page: its index.html and its files under /static/.
    std::string WebRoot;
    // Token buckets for submissions: per author and per address, Burst at
    // once and one more every RefillSeconds.
    double AuthorBurst = 10, AuthorRefillSeconds = 6;
    double AddressBurst = 30, AddressRefillSeconds = 2;
};

class THillApi {
  public:
    THillApi(THillService& Service, TApiOptions Options);
    ~THillApi();
    // Binds Host:Port (0 for any free port); the port bound, or -1.
    int Bind(const std::string& Host, int Port);
    // Serves until Stop.
    bool Listen();
    void Stop();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

} // namespace kvirlan::hill
