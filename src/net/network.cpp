/*
 * Builds the `Network` an outgoing request uses, either for the application or around a client
 * passed in by reference. The shared parts are looked up once, when a `NetworkSource` is
 * constructed, while the proxy, the setting and the port list are read again at each call. A part
 * that was not registered is passed over: the client stays null, the proxy is empty, or the policy
 * keeps its default.
 */
#include "net/network.hpp"

#include "commands/state_registry.hpp"
#include "store/settings_store.hpp"

namespace zelmo::net {

NetworkSource::NetworkSource(const commands::StateRegistry& states)
    : http_(states.try_get<platform::HttpClient>()),
      proxy_(states.try_get<platform::ActiveProxy>()),
      stores_(states.try_get<store::StoreRegistry>()),
      own_ports_(states.try_get<platform::OwnListeningPorts>()) {}

Network NetworkSource::current() const {
  return Network{http_, proxy_ ? proxy_->current() : platform::ProxyEnvironment{}, addresses()};
}

platform::AddressPolicy NetworkSource::addresses() const {
  platform::AddressPolicy policy;
  if (stores_) {
    auto allowed = store::read_setting(*stores_, "allowLanSources");
    // Local addresses need a stored boolean true: a missing setting or the text "true" gives
    // false, and `get<bool>` is not reached for another type.
    policy.allow_local_network = allowed && allowed->is_boolean() && allowed->get<bool>();
  }
  if (own_ports_) policy.own_ports = own_ports_->list();
  return policy;
}

Network network_of(const commands::AppHandle& app) { return NetworkSource(app.states()).current(); }

platform::AddressPolicy address_policy(const commands::AppHandle& app) {
  return NetworkSource(app.states()).addresses();
}

Network network_on(platform::HttpClient& http, platform::ProxyEnvironment proxy, platform::AddressPolicy addresses) {
  // Aliasing an empty owner: the pointer shares nothing and frees nothing.
  return Network{std::shared_ptr<platform::HttpClient>(std::shared_ptr<void>(), &http), std::move(proxy),
                 std::move(addresses)};
}

}  // namespace zelmo::net
