// Adding a badge set from Settings > Strem, from a pasted text or a download.
// A failure leaves the stored list as it was.
import { BODY_TOO_LARGE } from '../bridge/http';
import { addBadgeSource, BadgeSetError, parseBadgeSetJson, type BadgeSource } from './badges';

// Badge sets are a few kilobytes; a bigger answer is not one.
export const BADGE_SET_MAX_BYTES = 1024 * 1024;

/** The pasted text wins over the URL; both empty is refused. */
export async function importBadgeSource(
  sources: BadgeSource[],
  urlField: string,
  pasteField: string,
  pastedName: (count: number) => string,
  now = Date.now(),
): Promise<BadgeSource[]> {
  const url = urlField.trim();
  const pasted = pasteField.trim();
  if (url === '' && pasted === '') throw new BadgeSetError('settings:strem.errBadgeInput');
  if (pasted !== '') {
    const count = sources.filter((source) => source.url.startsWith('pasted_')).length + 1;
    const payload = parseBadgeSetJson(pasted);
    return addBadgeSource(sources, { url: `pasted_${now}`, name: pastedName(count), payload, isActive: true });
  }
  if (!/^https?:\/\//i.test(url)) throw new BadgeSetError('settings:strem.errBadgeUrl');
  const payload = parseBadgeSetJson(await downloadBadgeSet(url));
  return addBadgeSource(sources, { url, name: sourceName(url), payload, isActive: true });
}

function sourceName(url: string): string {
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    // The URL passed the scheme check; a name from the raw text will do.
  }
  const last = path.split('/').filter(Boolean).pop() ?? '';
  return last === '' ? url : decodeURIComponentSafe(last);
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// Through the desktop like every outside request of the page, so its address
// rules and proxy apply; the desktop stops reading at the bound, so an
// endless answer costs no more than that.
async function downloadBadgeSet(url: string): Promise<string> {
  const proxy = window.fetchProxy;
  if (!proxy) throw new BadgeSetError('settings:strem.errImportFailed');
  const answer = await proxy.fetch(url, { maxBytes: BADGE_SET_MAX_BYTES });
  if (answer.error?.startsWith(BODY_TOO_LARGE)) throw new BadgeSetError('settings:strem.errBadgeTooLarge');
  if (answer.error) throw new Error(answer.error);
  const data = answer.data;
  if (!data) throw new BadgeSetError('settings:strem.errImportFailed');
  if (data.status < 200 || data.status > 299) throw new Error(`HTTP ${data.status}`);
  if (new TextEncoder().encode(data.text).length > BADGE_SET_MAX_BYTES) throw new BadgeSetError('settings:strem.errBadgeTooLarge');
  return data.text;
}
