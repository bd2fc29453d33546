// The provider clients' fetch for the Vitest suites: Node's own fetch, held to
// the fake provider on 127.0.0.1 so that no test reaches another address.
import type { ProviderFetch } from '../providerHttp';

export const loopbackFetch: ProviderFetch = async (url, headers, signal) => {
  if (!url.startsWith('http://127.0.0.1:')) throw new Error(`test fetch refused: ${url} is not on 127.0.0.1`);
  const answer = await fetch(url, { headers, signal });
  return { status: answer.status, text: await answer.text() };
};
