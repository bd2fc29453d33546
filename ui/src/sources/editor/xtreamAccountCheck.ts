// The login check of an Xtream account before the form stores it: the
// provider's own answer to the login decides, so a wrong password, an
// expired or disabled account, or a server that is no Xtream server is said
// on the form and nothing is stored.
import { errorMessage } from '../../common/redact';
import { desktopFetch, type ProviderFetch } from '../providerHttp';
import type { Source } from '../../common/settings/source';
import { XtreamClient } from '../xtreamClient';
import { answeredStatus } from './sourceRowText';

/** A refusal as a translation key and its values. */
export interface AccountRefusal {
  key: string;
  values?: Record<string, string>;
}

const NOT_XTREAM: AccountRefusal = { key: 'settings:sources.errAccountNotXtream' };

/** Null when the account logs in; otherwise why it cannot be stored. */
export async function checkXtreamAccount(source: Source, fetch: ProviderFetch = desktopFetch, now = Date.now()): Promise<AccountRefusal | null> {
  const username = typeof source.username === 'string' ? source.username.trim() : '';
  const password = typeof source.password === 'string' ? source.password : '';
  const client = new XtreamClient(typeof source.url === 'string' ? source.url : '', username, password, source.user_agent, source.id, { fetch });
  let verdict;
  try {
    verdict = await client.login(now);
  } catch (error) {
    const message = errorMessage(error);
    if (message.startsWith('Network error')) {
      return { key: 'settings:sources.errAccountUnreachable', values: { reason: message.replace(/^Network error:\s*/, '') } };
    }
    const status = answeredStatus(message);
    return status === null ? NOT_XTREAM : { key: 'settings:sources.errAccountHttp', values: { status } };
  }
  switch (verdict.kind) {
    case 'active':
      return null;
    case 'refused':
      return { key: 'settings:sources.errWrongCredentials' };
    case 'expired':
      return { key: 'settings:sources.errAccountExpired' };
    case 'inactive':
      return { key: 'settings:sources.errAccountDisabled' };
    case 'not_xtream':
      return NOT_XTREAM;
  }
}
