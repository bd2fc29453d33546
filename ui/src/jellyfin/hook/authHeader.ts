// The server lists our player under its own name: the MediaBrowser identity
// header the web client sends gets Client="Zelmo" and the device name and
// version the desktop set. The token and the device id stay as sent; a
// header of another form (a Bearer token) passes untouched.
import { hookWindow } from './types';

export function zelmoIsAuthHeaderName(name: unknown): boolean {
  return typeof name === 'string' && /^(x-emby-authorization|authorization)$/i.test(name);
}

function replaceQuoted(value: string, key: string, replacement: string): string {
  // A double quote would end the value (it becomes a single one, as in the
  // desktop's own reports); a control character would end the header.
  const quoted = replacement.replace(/"/g, "'").replace(/[\\\u0000-\u001f]/g, '');
  return value.replace(new RegExp(`\\b${key}="[^"]*"`, 'i'), () => `${key}="${quoted}"`);
}

export function zelmoRewriteAuthHeader(value: unknown): unknown {
  if (typeof value !== 'string' || !/mediabrowser/i.test(value)) return value;
  const version = typeof hookWindow.__ZELMO_APP_VERSION__ === 'string' ? hookWindow.__ZELMO_APP_VERSION__ : '';
  const device = typeof hookWindow.__ZELMO_DEVICE_NAME__ === 'string' ? hookWindow.__ZELMO_DEVICE_NAME__ : '';
  if (!version && !device) return value;
  let rewritten = replaceQuoted(value, 'Client', 'Zelmo');
  if (device) rewritten = replaceQuoted(rewritten, 'Device', device);
  if (version) rewritten = replaceQuoted(rewritten, 'Version', version);
  return rewritten;
}

/** Rewrites the identity header of fetch options' headers in place (Headers, pair list or plain object). */
export function rewriteHeaders(headers: unknown): void {
  if (!headers || typeof headers !== 'object') return;
  if (typeof Headers !== 'undefined' && headers instanceof Headers) {
    for (const name of ['X-Emby-Authorization', 'Authorization']) {
      const value = headers.get(name);
      if (value !== null) headers.set(name, String(zelmoRewriteAuthHeader(value)));
    }
    return;
  }
  if (Array.isArray(headers)) {
    for (const pair of headers) {
      if (Array.isArray(pair) && zelmoIsAuthHeaderName(pair[0])) pair[1] = zelmoRewriteAuthHeader(pair[1]);
    }
    return;
  }
  const record = headers as Record<string, unknown>;
  for (const key of Object.keys(record)) {
    if (zelmoIsAuthHeaderName(key)) record[key] = zelmoRewriteAuthHeader(record[key]);
  }
}
