// Where the outside services are. A test run of the desktop
// (ZELMO_TEST_ENDPOINTS) moves some of them to this machine, and the desktop
// hands the page the same service name -> base URL object with its bridge
// script, so both halves look in one place; otherwise the real addresses
// stand. Every request still goes through the http plugin and its address
// rules, so a test endpoint never widens what the page may reach.

/** The test run's base URL of `service`, if it has one. */
export function testEndpoint(service: string): string | undefined {
  const endpoints = typeof window === 'undefined' ? undefined : window.__SHELL_INTERNALS__?.metadata?.testEndpoints;
  const url = endpoints !== undefined && Object.hasOwn(endpoints, service) ? endpoints[service] : undefined;
  return typeof url === 'string' ? url : undefined;
}

/** The base URL to use for `service`: the test run's, else `realBase`. */
export function endpointFor(service: string, realBase: string): string {
  return testEndpoint(service) ?? realBase;
}
