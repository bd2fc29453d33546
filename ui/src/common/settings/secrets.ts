// Settings that hold credentials. The desktop keeps them protected at rest in
// the settings file; the page's local-storage mirror must never see them.

type Json = Record<string, unknown>;

/** Top-level settings whose whole value is a credential. */
export const SECRET_KEYS: ReadonlySet<string> = new Set([
  'tmdbApiKey',
  'posterDbApiKey',
  'traktAccessToken',
  'traktRefreshToken',
  'simklAccessToken',
  'socks5ProxyPassword',
]);

/** The credentials inside `subtitleSettings`. */
export const SECRET_SUBTITLE_FIELDS: readonly string[] = ['subsourceApiKey', 'openSubtitlesToken', 'openSubtitlesPassword'];

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function without(value: unknown, fields: readonly string[]): unknown {
  if (!isObject(value)) return value;
  const copy: Json = { ...value };
  for (const field of fields) delete copy[field];
  return copy;
}

/**
 * The part of a settings patch that may be kept in page storage. The custom
 * font's bytes are left out too: they live in a file of their own and would
 * overflow the storage quota.
 */
export function mirrorSafePatch(patch: Json): Json {
  const safe: Json = {};
  for (const [key, value] of Object.entries(patch)) {
    if (SECRET_KEYS.has(key) || key === 'appCustomFontBase64') continue;
    switch (key) {
      case 'subtitleSettings':
        safe[key] = without(value, SECRET_SUBTITLE_FIELDS);
        break;
      case 'tmdb_settings':
        safe[key] = without(value, ['apiKey']);
        break;
      case 'debrid_settings':
        safe[key] = without(value, ['providerApiKeys']);
        break;
      case 'socks5ProxyProfiles':
        safe[key] = Array.isArray(value) ? value.map((profile) => without(profile, ['password'])) : value;
        break;
      default:
        safe[key] = value;
    }
  }
  return safe;
}
