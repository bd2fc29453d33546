// Every request to Trakt and Simkl: JSON in and out, through the desktop's
// HTTP bridge (its proxy and address rules), or the page's own fetch where
// there is no desktop.

export interface ScrobbleAnswer {
  status: number;
  ok: boolean;
  text: string;
  /** The body as JSON; an empty object when it is not JSON. */
  json: unknown;
}

export interface ScrobbleRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: unknown;
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/** Throws the transport's error text when no answer came. */
export async function scrobbleFetch(url: string, request: ScrobbleRequest = {}): Promise<ScrobbleAnswer> {
  const headers = { 'Content-Type': 'application/json', ...request.headers };
  const body =
    request.body === undefined || request.body === null
      ? undefined
      : typeof request.body === 'string'
        ? request.body
        : JSON.stringify(request.body);
  const method = request.method ?? 'GET';
  if (window.fetchProxy === undefined) {
    const response = await fetch(url, { method, headers, body });
    const text = await response.text();
    return { status: response.status, ok: response.ok, text, json: parsed(text) };
  }
  const answer = await window.fetchProxy.fetch(url, { method, headers, body });
  if (answer.error !== undefined || answer.data === undefined) {
    throw new Error(answer.error || `HTTP request failed to ${url}`);
  }
  const { status, ok, text } = answer.data;
  return { status, ok, text, json: parsed(text) };
}
