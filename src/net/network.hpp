#pragma once
// What an outgoing request goes through: the application's one HTTP client,
// the user's proxy in force, and where the request may connect (the user's
// `allowLanSources`, never the desktop's own listening ports). A command
// takes it with `network_of(app)`; a background task that must not reach
// back into an application that is ending holds a `NetworkSource` and takes
// the network in force at each request. Requests themselves are made by
// `net/request.hpp`.

#include <memory>

#include "commands/app_handle.hpp"
#include "platform/address_rules.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_environment.hpp"

namespace zelmo::commands {
class StateRegistry;
}

namespace zelmo::store {
class StoreRegistry;
}

namespace zelmo::net {

struct Network {
  std::shared_ptr<platform::HttpClient> http;
  platform::ProxyEnvironment proxy;  // also what a child process started for the same work gets
  platform::AddressPolicy addresses;
};

// The application's network as it is now: its HTTP client, the user's proxy
// once set-up has applied it (a direct connection before; waits while an
// apply is awaited), and the address policy below.
Network network_of(const commands::AppHandle& app);

// Where outside addresses given by a provider, the page or a service may
// connect: this machine and the local network only with the user's
// `allowLanSources`, never the desktop's own listening ports.
platform::AddressPolicy address_policy(const commands::AppHandle& app);

// A network over a client that the caller keeps alive for as long as the
// requests run (one handed in by reference).
Network network_on(platform::HttpClient& http, platform::ProxyEnvironment proxy, platform::AddressPolicy addresses);

// The application's parts a network is made of, held: `current()` reads the
// proxy and the user's setting anew at each request, so that a long task
// follows a change the user makes while it runs.
class NetworkSource {
 public:
  explicit NetworkSource(const commands::StateRegistry& states);

  Network current() const;
  platform::AddressPolicy addresses() const;

 private:
  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<platform::ActiveProxy> proxy_;            // none: a direct connection
  std::shared_ptr<store::StoreRegistry> stores_;            // for the user's `allowLanSources`
  std::shared_ptr<platform::OwnListeningPorts> own_ports_;  // refused always
};

}  // namespace zelmo::net
