// How an addon's stored URL becomes the URLs of its manifest and resources.
// Addons put their configuration in a query suffix, which must end every
// request URL, so the base and the suffix are kept apart.

export interface AddonUrlParts {
  base: string;
  query: string;
}

export function splitAddonUrl(url: string): AddonUrlParts {
  const first = url.indexOf('?');
  let query = '';
  let head = url;
  if (first >= 0) {
    const second = url.indexOf('?', first + 1);
    query = `?${url.slice(first + 1, second >= 0 ? second : undefined)}`;
    head = url.slice(0, first);
  }
  const base = head.replace(/\/manifest\.json$/i, '').replace(/\/+$/, '');
  return { base, query };
}

/** The URL stored for an installed addon. */
export function addonBaseUrl(url: string): string {
  const { base, query } = splitAddonUrl(url);
  return base + query;
}

/** The addon's transport URL. */
export function addonManifestUrl(url: string): string {
  const { base, query } = splitAddonUrl(url);
  return `${base}/manifest.json${query}`;
}

export function encodeAddonPathSegment(segment: string): string {
  return encodeURIComponent(segment).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

export type AddonExtra = Record<string, string | undefined | null>;

/** The "/key=value&..." segment of an extra map; empty when no value is set. */
export function addonExtraSegment(extra: AddonExtra | undefined): string {
  if (!extra) return '';
  const parts = Object.entries(extra)
    .filter(([, value]) => value !== undefined && value !== null && value !== '')
    .map(([key, value]) => `${key}=${encodeURIComponent(String(value))}`);
  return parts.length > 0 ? `/${parts.join('&')}` : '';
}

/** The URL of one resource request: "/{resource}/{type}/{id}[/{extra}].json" plus the query suffix. */
export function addonResourceUrl(url: string, resource: string, type: string, id: string, extra?: AddonExtra): string {
  const { base, query } = splitAddonUrl(url);
  const path = `/${resource}/${encodeAddonPathSegment(type)}/${encodeAddonPathSegment(id)}${addonExtraSegment(extra)}.json`;
  return base + path + query;
}
