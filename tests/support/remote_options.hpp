#pragma once
// The phone remote's server as the tests run it: on the loopback only, with
// no network probes, its pairing token kept in `data_folder`.

#include <filesystem>

#include "remote/remote_server.hpp"

namespace zelmo::testing {

inline remote::RemoteServerOptions loopback_remote_options(const std::filesystem::path& data_folder,
                                                           remote::RemoteLimits limits = {}) {
  remote::RemoteServerOptions options;
  options.bind_address = "127.0.0.1";
  options.probes = {};
  options.data_folder = data_folder;
  options.limits = limits;
  return options;
}

}  // namespace zelmo::testing
