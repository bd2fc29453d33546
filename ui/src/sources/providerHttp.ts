// How the provider clients reach a provider: through the desktop's HTTP
// plugin (`fetchProxy`), which applies the user's proxy and address rules.
// Tests hand the clients a fetch of their own that talks to the fake
// provider on 127.0.0.1. Every text this file makes for a failure is masked,
// so a credential in a URL never reaches a status line or a log.
import { fetchProxy } from '../bridge/windowObjects/fetchProxy';
import { errorMessage, redactSecrets } from '../common/redact';

export interface ProviderResponse {
  status: number;
  text: string;
}

export type ProviderFetch = (url: string, headers: Record<string, string>, signal?: AbortSignal) => Promise<ProviderResponse>;

export const desktopFetch: ProviderFetch = async (url, headers, signal) => {
  const answer = await fetchProxy.fetch(url, { headers, signal });
  if (answer.data === undefined) throw new Error(`Network error: ${redactSecrets(answer.error ?? 'no answer')}`);
  return { status: answer.data.status, text: answer.data.text };
};

/** The user agent a request sends when its source names none (the desktop's downloads send the same). */
export const DEFAULT_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';

/** An error whose message is safe to show and to log. */
export function providerError(message: string): Error {
  return new Error(redactSecrets(message));
}

/** The body of a 2xx answer; anything else fails with the masked status. */
export async function fetchText(
  fetch: ProviderFetch,
  url: string,
  headers: Record<string, string>,
  signal?: AbortSignal,
): Promise<string> {
  let answer: ProviderResponse;
  try {
    answer = await fetch(url, headers, signal);
  } catch (error) {
    const message = errorMessage(error);
    throw providerError(message.startsWith('Network error') ? message : `Network error: ${message}`);
  }
  if (answer.status < 200 || answer.status > 299) throw providerError(`The provider answered HTTP ${answer.status}`);
  return answer.text;
}

export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw providerError("The provider's answer is not valid JSON");
  }
}

/** A base address as the clients use it: trimmed, without trailing slashes. */
export function trimBaseUrl(url: string): string {
  return url.trim().replace(/\/+$/, '');
}

const PLAYABLE_SCHEMES = new Set(['http:', 'https:', 'rtmp:', 'rtmps:', 'rtsp:', 'udp:']);

/**
 * A provider's link as it may be handed to the player: only network schemes
 * the player streams from; anything else (file:, a leading "-", javascript:)
 * is refused with a text naming the scheme.
 */
export function playableUrl(url: string): string {
  const trimmed = url.trim();
  let scheme: string;
  try {
    scheme = new URL(trimmed).protocol.toLowerCase();
  } catch {
    throw providerError(`Refused stream link: not a URL (${trimmed.slice(0, 80)})`);
  }
  if (!PLAYABLE_SCHEMES.has(scheme)) {
    throw providerError(`Refused stream link: the scheme ${scheme} is not one of http, https, rtmp, rtmps, rtsp, udp`);
  }
  return trimmed;
}

/** Text of a provider field that may come as a number or text. */
export function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}
