// Links to the four outside metadata sites cannot open inside the embedded
// web view; they go to the desktop as an open title, and the desktop opens
// them in the user's browser after its own check (https, the same sites).
// The site list is the desktop's (jellyfin/title_signal.cpp): keep them equal.
import { serverBase } from './webClient';

const KNOWN_SITES = ['imdb.com', 'thetvdb.com', 'themoviedb.org', 'trakt.tv'];

export function isKnownExternalLinkHost(host: string): boolean {
  const name = host.toLowerCase().replace(/^www\./, '');
  return KNOWN_SITES.some((site) => name === site || name.endsWith(`.${site}`));
}

export function installExternalLinkHandler(): void {
  document.addEventListener(
    'click',
    (event) => {
      try {
        const anchor = (event.target as Element | null)?.closest?.('a[href]');
        const href = anchor?.getAttribute('href') ?? '';
        if (!href || href.startsWith('#')) return;
        let url: URL;
        try {
          url = new URL(href, serverBase() + '/');
        } catch {
          return;
        }
        // Only web links are handed over; the desktop's navigation policy stays the guard for the rest.
        if (url.protocol !== 'https:' && url.protocol !== 'http:') return;
        if (!isKnownExternalLinkHost(url.hostname)) return;
        event.preventDefault();
        event.stopPropagation();
        document.title = `zelmo-jf:open:${Date.now().toString(36)}:${url.href}`;
      } catch {
        // the click goes on as the page meant it
      }
    },
    true,
  );
}
