// Where the subtitle services are and who this application is to
// OpenSubtitles. The consumer key comes from the build
// (VITE_OPENSUBTITLES_API_KEY) and is never part of the sources; a build
// without it leaves OpenSubtitles off. A test run that moves the service to
// this machine (ZELMO_TEST_ENDPOINTS) talks to a fake that knows a fixed test
// key, so a build without one uses that there.
import { endpointFor, testEndpoint } from '../bridge/endpoints';

export const SUBSOURCE_SERVICE = 'subsource';
export const OPENSUBTITLES_SERVICE = 'opensubtitles';
const REAL_SUBSOURCE_BASE = 'https://api.subsource.net';
const REAL_OPENSUBTITLES_BASE = 'https://api.opensubtitles.com';

export const SUBSOURCE_PROFILE_PAGE = 'https://subsource.net/profile';
export const OPENSUBTITLES_SIGN_UP_PAGE = 'https://www.opensubtitles.com/en/users/sign_up';

export const OPENSUBTITLES_USER_AGENT = 'ZelMO v1.0.0';
export const TEST_RUN_OPENSUBTITLES_KEY = 'zelmo-test-opensubtitles-key';

export const subsourceApi = () => `${endpointFor(SUBSOURCE_SERVICE, REAL_SUBSOURCE_BASE).replace(/\/+$/, '')}/api/v1`;
export const openSubtitlesApi = () => `${endpointFor(OPENSUBTITLES_SERVICE, REAL_OPENSUBTITLES_BASE).replace(/\/+$/, '')}/api/v1`;

/** The consumer key, or '' when this build has none. */
export function openSubtitlesConsumerKey(): string {
  const value: unknown = import.meta.env.VITE_OPENSUBTITLES_API_KEY;
  const built = typeof value === 'string' ? value.trim() : '';
  if (built !== '') return built;
  return testEndpoint(OPENSUBTITLES_SERVICE) !== undefined ? TEST_RUN_OPENSUBTITLES_KEY : '';
}

export const openSubtitlesConfigured = () => openSubtitlesConsumerKey() !== '';

export const MISSING_CONSUMER_KEY =
  'The OpenSubtitles API consumer key is missing: supply it to the build (VITE_OPENSUBTITLES_API_KEY)';
