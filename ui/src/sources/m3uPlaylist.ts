// The M3U reads the interface makes itself (the channel sync is native): a
// playlist's groups, for the category screens.
import { DEFAULT_USER_AGENT, desktopFetch, fetchText, providerError, type ProviderFetch } from './providerHttp';

export interface M3uCategory {
  category_id: string;
  category_name: string;
}

const ATTRIBUTE = /([a-z0-9_-]+)="([^"]*)"/gi;

/**
 * The groups of a playlist in order of first appearance: an entry's
 * group-title, else the #EXTGRP line before its link. Fails when the text is
 * not an M3U playlist.
 */
export function parseM3uCategories(text: string, sourceId: string): M3uCategory[] {
  const body = text.replace(/^\uFEFF/, '');
  if (!/^\s*#EXTM3U/i.test(body) && !/^\s*#EXTINF/im.test(body)) throw providerError("The provider's answer is not an M3U playlist");
  const seen = new Set<string>();
  const categories: M3uCategory[] = [];
  let group = '';
  for (const raw of body.split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (/^#EXTINF/i.test(line)) {
      group = '';
      for (const [, key, value] of line.matchAll(ATTRIBUTE)) if (key.toLowerCase() === 'group-title') group = value.trim();
    } else if (/^#EXTGRP:/i.test(line)) {
      if (group === '') group = line.slice(8).trim();
    } else if (line !== '' && !line.startsWith('#')) {
      if (group !== '' && !seen.has(group)) {
        seen.add(group);
        categories.push({ category_id: `${sourceId}_${group}`, category_name: group });
      }
      group = '';
    }
  }
  return categories;
}

/** Downloads the source's playlist with its user agent and answers its `categories`. */
export async function fetchM3uCategories(
  source: { id: string; url?: unknown; user_agent?: unknown },
  fetch: ProviderFetch = desktopFetch,
): Promise<{ categories: M3uCategory[] }> {
  const url = typeof source.url === 'string' ? source.url.trim() : '';
  if (!/^https?:\/\//i.test(url)) throw providerError('Only http and https addresses are supported');
  const agent = typeof source.user_agent === 'string' && source.user_agent.trim() !== '' ? source.user_agent.trim() : DEFAULT_USER_AGENT;
  const text = await fetchText(fetch, url, { 'User-Agent': agent });
  return { categories: parseM3uCategories(text, source.id) };
}
