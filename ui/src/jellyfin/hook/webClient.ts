// What the hook reads from the Jellyfin web client's own state: its API
// client (server address, token, user), the page's address and title, and
// the item id inside a stream address.
import { type Dto, hookWindow } from './types';

export const noDashes = (id: string) => id.replace(/-/g, '');

export function pickApiClient(): Dto | null {
  return hookWindow.ApiClient || hookWindow.apiClient || hookWindow.connectionManager?.apiClient || null;
}

function clientValue(client: Dto | null, ...names: string[]): string {
  if (!client) return '';
  for (const name of names) {
    try {
      const member = client[name];
      const value = typeof member === 'function' ? member.call(client) : member;
      if (typeof value === 'string' && value) return value;
    } catch {
      // an API client of another version: try the next name
    }
  }
  return '';
}

function storedCredentials(): Dto | null {
  try {
    const list = JSON.parse(localStorage.getItem('jellyfin_credentials') || 'null');
    return Array.isArray(list) && list[0] && typeof list[0] === 'object' ? list[0] : null;
  } catch {
    return null;
  }
}

function clientAddress(): string {
  return clientValue(pickApiClient(), 'serverAddress', '_serverAddress');
}

export function serverOrigin(): string {
  try {
    const address = clientAddress();
    if (address) return new URL(address).origin;
  } catch {
    // an address that does not parse: the page's own origin
  }
  return location.origin;
}

export function serverBase(): string {
  const address = clientAddress().replace(/\/+$/, '');
  if (address) return address;
  const path = location.pathname;
  const cut = path.search(/\/web(\/|$)|\/index\.html/i);
  if (cut >= 0) return (location.origin + path.slice(0, cut)).replace(/\/+$/, '');
  return location.origin;
}

export function accessToken(): string {
  const fromClient = clientValue(pickApiClient(), 'accessToken', '_accessToken');
  if (fromClient) return fromClient;
  const stored = storedCredentials();
  const token = stored?.AccessToken ?? stored?.accessToken;
  return typeof token === 'string' ? token : '';
}

export function currentUserId(): string {
  const fromClient = clientValue(pickApiClient(), 'getCurrentUserId', '_currentUserId');
  if (fromClient) return fromClient;
  const id = storedCredentials()?.UserId;
  return typeof id === 'string' ? id : '';
}

export function itemTitle(): string {
  return document.title.replace(/\s*-\s*jellyfin\s*$/i, '').trim();
}

/** A captured address made absolute against the server: "/x" keeps a reverse-proxy prefix of the base. */
export function absoluteUrl(url: string): string {
  if (url.includes('://') || url.startsWith('blob:') || url.startsWith('data:')) return url;
  const base = serverBase();
  if (url.startsWith('/') && !url.startsWith('//')) return base + url;
  try {
    return new URL(url, base + '/').href;
  } catch {
    return url;
  }
}

export interface MediaSegment {
  type: 'Audio' | 'Videos';
  itemId: string;
}

export function findMediaSegment(url: unknown): MediaSegment | null {
  if (typeof url !== 'string') return null;
  const segments = url.split(/[?#]/)[0].split('/');
  for (let at = 0; at < segments.length - 1; at += 1) {
    const name = segments[at].toLowerCase();
    if (name !== 'videos' && name !== 'audio') continue;
    const next = segments[at + 1];
    if (next.length >= 8 && /^[0-9a-f-]+$/i.test(next)) {
      return { type: name === 'audio' ? 'Audio' : 'Videos', itemId: noDashes(next) };
    }
  }
  return null;
}

export function extractMediaItemId(url: unknown): string | null {
  return findMediaSegment(url)?.itemId ?? null;
}

/** The address with "api_key=" + the token appended when it carries none and a token exists. */
export function withToken(url: string): string {
  const token = accessToken();
  if (!token || /[?&]api_key=/i.test(url)) return url;
  return url + (url.includes('?') ? '&' : '?') + 'api_key=' + encodeURIComponent(token);
}

/** A query parameter of an address (name in any case), URL-decoded when it can be. */
export function queryParameter(url: string, name: string): string | null {
  const match = new RegExp(`[?&]${name}=([^&#]*)`, 'i').exec(url);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}
