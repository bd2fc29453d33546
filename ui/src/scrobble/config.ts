// Where Trakt and Simkl are and who this application is to them. The client
// values come from the build (VITE_TRAKT_CLIENT_ID, VITE_TRAKT_CLIENT_SECRET,
// VITE_SIMKL_CLIENT_ID) and are never part of the sources; a build without
// them leaves the services unconfigured and their sign-in buttons disabled.
// A test run that moves a service to this machine (ZELMO_TEST_ENDPOINTS)
// talks to a fake that knows only fixed test values, so a build without
// values uses those there.
import { endpointFor, testEndpoint } from '../bridge/endpoints';

export const TRAKT_SERVICE = 'trakt';
export const SIMKL_SERVICE = 'simkl';
const REAL_TRAKT_BASE = 'https://api.trakt.tv';
const REAL_SIMKL_BASE = 'https://api.simkl.com';
const REAL_POSTER_BASE = 'https://images.metahub.space';

export const SIMKL_PIN_PAGE = 'https://simkl.com/pin';
export const SIMKL_SITE = 'https://simkl.com';

export const USER_AGENT = 'zelmo/1.0';
export const TRAKT_API_VERSION = '2';
export const SIMKL_APP_QUERY = 'app-name=zelmo&app-version=1.0';

export const TEST_RUN_CLIENT = {
  traktId: 'zelmo-test-trakt-client',
  traktSecret: 'zelmo-test-trakt-secret',
  simklId: 'zelmo-test-simkl-client',
} as const;

function buildValue(name: 'VITE_TRAKT_CLIENT_ID' | 'VITE_TRAKT_CLIENT_SECRET' | 'VITE_SIMKL_CLIENT_ID'): string {
  const value: unknown = import.meta.env[name];
  return typeof value === 'string' ? value.trim() : '';
}

function clientValue(build: string, service: string, testValue: string): string {
  if (build !== '') return build;
  return testEndpoint(service) !== undefined ? testValue : '';
}

export const traktBase = () => endpointFor(TRAKT_SERVICE, REAL_TRAKT_BASE);
export const simklBase = () => endpointFor(SIMKL_SERVICE, REAL_SIMKL_BASE);
export const posterUrl = (imdbId: string) => `${REAL_POSTER_BASE}/poster/medium/${imdbId}/img`;

const traktIdValue = () => clientValue(buildValue('VITE_TRAKT_CLIENT_ID'), TRAKT_SERVICE, TEST_RUN_CLIENT.traktId);
const traktSecretValue = () => clientValue(buildValue('VITE_TRAKT_CLIENT_SECRET'), TRAKT_SERVICE, TEST_RUN_CLIENT.traktSecret);
const simklIdValue = () => clientValue(buildValue('VITE_SIMKL_CLIENT_ID'), SIMKL_SERVICE, TEST_RUN_CLIENT.simklId);

/** Trakt can be signed in to only with a client id. */
export const traktConfigured = () => traktIdValue() !== '';
export const simklConfigured = () => simklIdValue() !== '';

function required(value: string, service: string, name: string): string {
  if (value === '') {
    throw new Error(`${service} ${name} is not configured: supply it to the build (VITE_${service.toUpperCase()}_${name.toUpperCase()})`);
  }
  return value;
}

export const traktClientId = () => required(traktIdValue(), 'Trakt', 'client_id');
export const traktClientSecret = () => required(traktSecretValue(), 'Trakt', 'client_secret');
export const simklClientId = () => required(simklIdValue(), 'Simkl', 'client_id');
