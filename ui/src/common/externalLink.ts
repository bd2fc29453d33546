// Links that leave the program open in the user's browser, and only when they
// are web addresses: a link from outside (a feed, an answer of a service) may
// name any scheme, and `javascript:`, `file:` or a custom handler must never
// reach the desktop's opener.
import { invoke } from '../bridge';

/** True for an absolute http or https address. */
export function isWebLink(href: string | undefined | null): href is string {
  if (typeof href !== 'string' || href === '') return false;
  try {
    const url = new URL(href);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens a web address in the user's browser; anything else is dropped. Answers whether it was handed over. */
export function openWebLink(href: string | undefined | null, tag = 'link'): boolean {
  if (!isWebLink(href)) return false;
  void invoke('open_external_url', { url: href }).catch((error: unknown) => console.warn(`[${tag}] link:`, error));
  return true;
}
