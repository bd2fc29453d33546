// The subtitle clients' HTTP: through the desktop's fetch proxy when the page
// has it, else the page's own fetch. Nothing here throws: a transport failure
// comes back as its text.

export interface HttpReply {
  ok: boolean;
  status: number;
  statusText: string;
  text: string;
}

export interface HttpRequest {
  method?: string;
  headers: Record<string, string>;
  body?: string;
}

export type HttpOutcome = { reply: HttpReply } | { transportError: string };

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A query string of the parameters that have a value. */
export function queryOf(parameters: Record<string, string | number | undefined | null>): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(parameters)) {
    if (value === undefined || value === null || value === '') continue;
    query.set(name, String(value));
  }
  const text = query.toString();
  return text === '' ? '' : `?${text}`;
}

export async function requestText(url: string, request: HttpRequest): Promise<HttpOutcome> {
  const options = { method: request.method ?? 'GET', headers: request.headers, body: request.body };
  try {
    if (window.fetchProxy !== undefined) {
      const answer = await window.fetchProxy.fetch(url, options);
      if (answer.data === undefined) return { transportError: answer.error ?? '' };
      const { ok, status, statusText, text } = answer.data;
      return { reply: { ok, status, statusText, text } };
    }
    const response = await fetch(url, options);
    return { reply: { ok: response.ok, status: response.status, statusText: response.statusText, text: await response.text() } };
  } catch (error) {
    return { transportError: messageOf(error) };
  }
}

export type BytesOutcome = { bytes: Uint8Array } | { error: string; status?: number };

/** A body as bytes: the proxy's binary fetch, else the page's fetch (whose failure tells its status). */
export async function requestBytes(url: string, headers: Record<string, string>): Promise<BytesOutcome> {
  try {
    if (window.fetchProxy !== undefined) {
      const answer = await window.fetchProxy.fetchBinary(url, { headers });
      return answer.success && answer.data !== undefined ? { bytes: answer.data } : { error: answer.error ?? '' };
    }
    const response = await fetch(url, { headers });
    if (!response.ok) return { error: '', status: response.status };
    return { bytes: new Uint8Array(await response.arrayBuffer()) };
  } catch (error) {
    return { error: messageOf(error) };
  }
}

/** The JSON of a reply, or undefined when it is none. */
export function jsonOf(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
