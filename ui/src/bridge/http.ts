// Typed calls of the desktop's HTTP plugin, the only road of the page's
// outgoing requests. Bodies travel as base64 text in both directions.
import { invoke } from './index';

export interface HttpClientConfig {
  method: string;
  url: string;
  headers: [string, string][];
  data: string | null;
  connectTimeout?: number;
  maxRedirections?: number;
  /** The body is read only up to this many bytes; a longer one fails the read with BODY_TOO_LARGE. */
  maxBytes?: number;
}

/** The start of the desktop's answer to a body read that passed `maxBytes`. */
export const BODY_TOO_LARGE = 'The answer is larger than the page accepts';

export interface HttpResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export function httpFetch(clientConfig: HttpClientConfig): Promise<number> {
  return invoke('plugin:http|fetch', { clientConfig });
}

export function httpFetchSend(rid: number): Promise<HttpResponseHead> {
  return invoke('plugin:http|fetch_send', { rid });
}

/** One chunk of the body, base64, and whether the body has ended. */
export function httpFetchReadBody(rid: number): Promise<[string, boolean]> {
  return invoke('plugin:http|fetch_read_body', { rid });
}

export function httpFetchCancel(rid: number): Promise<null> {
  return invoke('plugin:http|fetch_cancel', { rid });
}

export function httpFetchCancelBody(rid: number): Promise<null> {
  return invoke('plugin:http|fetch_cancel_body', { rid });
}
