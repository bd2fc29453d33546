// Small tests on play URLs.

/** Whether the URL's host is this machine or a private IPv4 network (10/8, 172.16/12, 192.168/16). */
export function isLocalNetworkUrl(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return false;
  }
  if (host === 'localhost' || host === '[::1]' || host === '::1') return true;
  if (host.startsWith('127.') || host.startsWith('10.') || host.startsWith('192.168.')) return true;
  const parts = host.split('.');
  if (parts.length !== 4 || parts[0] !== '172') return false;
  const second = Number(parts[1]);
  return /^\d+$/.test(parts[1]) && second >= 16 && second <= 31;
}

const YOUTUBE = /^(?:https?:\/\/)?(?:(?:www\.|m\.)?youtube\.com|youtu\.be)\//i;

export function isYouTubeUrl(url: string): boolean {
  return YOUTUBE.test(url);
}

export interface TorrentRef {
  infoHash: string;
  fileIndex?: number;
}

/** "infohash:HASH[:INDEX]" or a magnet link, else null. */
export function parseTorrentRef(text: string): TorrentRef | null {
  const trimmed = text.trim();
  const plain = /^infohash:([^:]+)(?::(.*))?$/i.exec(trimmed);
  if (plain !== null) {
    const index = plain[2];
    return index !== undefined && /^\d+$/.test(index) ? { infoHash: plain[1], fileIndex: Number(index) } : { infoHash: plain[1] };
  }
  if (!/^magnet:/i.test(trimmed)) return null;
  const query = new URLSearchParams(trimmed.slice(trimmed.indexOf('?') + 1));
  const topic = query.getAll('xt').find((value) => /urn:btih:/i.test(value));
  const hash = topic === undefined ? null : /urn:btih:([a-z0-9]+)/i.exec(topic);
  if (hash === null) return null;
  const index = [query.get('index'), query.get('fileIdx')].find((value) => value !== null);
  return index !== undefined && index !== null && /^\d+$/.test(index)
    ? { infoHash: hash[1], fileIndex: Number(index) }
    : { infoHash: hash[1] };
}
