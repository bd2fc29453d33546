// The addresses a feed download walks through, in order: providers publish
// their XMLTV on http or https, on a port or without, and often only one form
// answers. A form that would send credentials over plain http is never tried.

/** A text that is one address pasted twice in a row, as its single copy; other texts unchanged. */
export function halveDoubled(text: string): string {
  const half = text.length / 2;
  return text.length > 0 && Number.isInteger(half) && text.slice(0, half) === text.slice(half) ? text.slice(0, half) : text;
}

const CREDENTIAL_PARAMS = new Set([
  'username', 'user', 'login', 'password', 'pass', 'passwd', 'pwd', 'token', 'access_token', 'api_key', 'apikey',
  'key', 'auth', 'secret', 'mac',
]);

/** Whether the address carries a secret: user info before the host, or a credential-named query value. */
export function carriesCredentials(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*@/i.test(url) || /[?&](user(name)?|pass(word|wd)?|token|api_?key|mac)=/i.test(url);
  }
  if (parsed.username !== '' || parsed.password !== '') return true;
  for (const name of parsed.searchParams.keys()) if (CREDENTIAL_PARAMS.has(name.toLowerCase())) return true;
  return false;
}

const startsWith = (url: string, prefix: string) => url.slice(0, prefix.length).toLowerCase() === prefix;

function swapSchemeText(url: string): string {
  if (startsWith(url, 'https://')) return `http://${url.slice(8)}`;
  if (startsWith(url, 'http://')) return `https://${url.slice(7)}`;
  return url;
}

function withScheme(parsed: URL, scheme: 'http:' | 'https:', dropPort: boolean): string {
  const copy = new URL(parsed.href);
  copy.protocol = scheme;
  if (dropPort) copy.port = '';
  return copy.href;
}

class CandidateList {
  readonly items: string[] = [];

  add(value: string | null | undefined): void {
    if (typeof value !== 'string') return;
    const text = halveDoubled(value.trim());
    if (text !== '' && !this.items.includes(text)) this.items.push(text);
  }
}

/**
 * The ordered, duplicate-free list of addresses to try for a feed: the
 * address, its other scheme, its forms without an explicit port, then (for
 * an Xtream Codes account) the account's own XMLTV address and its other
 * scheme. An https address that carries credentials is never turned into
 * http.
 */
export function buildEpgUrlCandidates(url: string, baseUrl?: string, username?: string, password?: string): string[] {
  const list = new CandidateList();
  const given = halveDoubled((url ?? '').trim());
  if (given !== '') {
    const secret = carriesCredentials(given);
    const https = startsWith(given, 'https://');
    const http = startsWith(given, 'http://');
    const mayDowngrade = !secret;
    if (https && mayDowngrade && /:80(\/|$)/.test(given)) list.add(`http://${given.slice(8)}`);
    if (http && /:443(\/|$)/.test(given)) list.add(`https://${given.slice(7)}`);
    list.add(given);
    let parsed: URL | null = null;
    try {
      parsed = new URL(given);
    } catch {
      parsed = null;
    }
    if (parsed !== null && (parsed.protocol === 'http:' || parsed.protocol === 'https:')) {
      const own = parsed.protocol;
      const other = own === 'https:' ? 'http:' : 'https:';
      const otherAllowed = own === 'http:' || mayDowngrade;
      const port = parsed.port;
      const defaultPort = port === '' || port === '80' || port === '443';
      if (otherAllowed) list.add(withScheme(parsed, other, port === '80' || port === '443'));
      if (!defaultPort) {
        list.add(withScheme(parsed, own, true));
        if (otherAllowed) list.add(withScheme(parsed, other, true));
      }
    } else if (parsed === null && (http || (https && mayDowngrade))) {
      list.add(swapSchemeText(given));
    }
  }
  if (baseUrl && username && password) {
    const base = baseUrl.trim().replace(/\/+$/, '');
    const own = `${base}/xmltv.php?username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}`;
    list.add(own);
    if (!startsWith(own, 'https://')) list.add(swapSchemeText(own));
  }
  return list.items;
}
