// window.fetchProxy: all outside HTTP of the interface, through the desktop.
import { httpFetch, httpFetchCancel, httpFetchCancelBody, httpFetchReadBody, httpFetchSend } from '../http';
import { ignore } from './failureText';
import type { FetchOptions, FetchProxy } from './types';

export const REQUEST_CANCELLED = 'Request cancelled';

function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  if (headers === undefined) return [];
  if (typeof Headers !== 'undefined' && headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers).map(([name, value]) => [name, String(value)]);
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bodyToBase64(body: FetchOptions['body']): string | null {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return bytesToBase64(new TextEncoder().encode(body));
  if (body instanceof URLSearchParams) return bytesToBase64(new TextEncoder().encode(body.toString()));
  if (body instanceof Uint8Array) return bytesToBase64(body);
  return bytesToBase64(new Uint8Array(body));
}

interface HttpAnswer {
  status: number;
  statusText: string;
  body: Uint8Array | null;
}

// One request through the desktop's HTTP plugin. An abort ends it at once
// and tells the desktop to stop the transfer.
async function sendThroughDesktop(url: string, options: FetchOptions, readBody: (status: number) => boolean): Promise<HttpAnswer> {
  const signal = options.signal;
  if (signal?.aborted) throw new Error(REQUEST_CANCELLED);
  let onAbort: () => void = ignore;
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => reject(new Error(REQUEST_CANCELLED));
  });
  aborted.catch(ignore);
  const cancels: (() => void)[] = [];
  const abortListener = () => {
    for (const cancel of cancels) cancel();
    onAbort();
  };
  signal?.addEventListener('abort', abortListener, { once: true });
  const step = <T>(work: Promise<T>) => Promise.race([work, aborted]);
  try {
    const requestRid = await step(
      httpFetch({
        method: (options.method ?? 'GET').toUpperCase(),
        url,
        headers: headerPairs(options.headers),
        data: bodyToBase64(options.body),
        ...(options.maxBytes === undefined ? {} : { maxBytes: options.maxBytes }),
      }),
    );
    cancels.push(() => void httpFetchCancel(requestRid).catch(ignore));
    if (signal?.aborted) abortListener();
    const head = await step(httpFetchSend(requestRid));
    if (!readBody(head.status)) {
      void httpFetchCancelBody(head.rid).catch(ignore);
      return { status: head.status, statusText: head.statusText, body: null };
    }
    cancels.push(() => void httpFetchCancelBody(head.rid).catch(ignore));
    const chunks: Uint8Array[] = [];
    let length = 0;
    for (;;) {
      const [chunk, done] = await step(httpFetchReadBody(head.rid));
      if (chunk) {
        const bytes = base64ToBytes(chunk);
        chunks.push(bytes);
        length += bytes.length;
      }
      if (done) break;
    }
    const body = new Uint8Array(length);
    let offset = 0;
    for (const chunk of chunks) {
      body.set(chunk, offset);
      offset += chunk.length;
    }
    return { status: head.status, statusText: head.statusText, body };
  } finally {
    signal?.removeEventListener('abort', abortListener);
  }
}

function messageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export const fetchProxy: FetchProxy = {
  async fetch(url, options = {}) {
    try {
      const answer = await sendThroughDesktop(url, options, () => true);
      const text = new TextDecoder().decode(answer.body ?? new Uint8Array());
      return {
        data: {
          ok: answer.status >= 200 && answer.status <= 299,
          status: answer.status,
          statusText: answer.statusText,
          text,
          json: () => JSON.parse(text),
        },
      };
    } catch (error) {
      return { error: messageOf(error) };
    }
  },
  async fetchBinary(url, options = {}) {
    try {
      const ok = (status: number) => status >= 200 && status <= 299;
      const answer = await sendThroughDesktop(url, options, ok);
      if (!ok(answer.status)) return { error: `HTTP ${answer.status}`, success: false };
      return { data: answer.body ?? new Uint8Array(), success: true };
    } catch (error) {
      return { error: messageOf(error), success: false };
    }
  },
};
