// The size of a title's file when the provider does not say: the headers of
// a HEAD request, else of a one-byte ranged GET. A server that is too slow
// is not asked twice.
import { httpFetch, httpFetchCancel, httpFetchCancelBody, httpFetchSend } from '../bridge/http';

export const PROBE_TIMEOUT_MS = 6000;

export class ProbeTimeout extends Error {}

export interface ProbeAnswer {
  status: number;
  headers: [string, string][];
}

/** One request whose body is not wanted; rejects with `ProbeTimeout` after the time given. */
export type ProbeRequest = (method: 'HEAD' | 'GET', url: string, headers: Record<string, string>, timeoutMs: number) => Promise<ProbeAnswer>;

const header = (answer: ProbeAnswer, name: string): string | undefined =>
  answer.headers.find(([key]) => key.toLowerCase() === name)?.[1];

const size = (text: string | undefined): number | undefined => {
  const n = Number.parseInt(text?.trim() ?? '', 10);
  return Number.isInteger(n) && n > 0 && /^\s*\d+\s*$/.test(text ?? '') ? n : undefined;
};

/** The file's size in bytes, or nothing. */
export async function probeFileSize(url: string, userAgent: string | undefined, request: ProbeRequest = bridgeRequest): Promise<number | undefined> {
  const agent: Record<string, string> = userAgent ? { 'User-Agent': userAgent } : {};
  try {
    const head = await request('HEAD', url, agent, PROBE_TIMEOUT_MS);
    if (head.status >= 200 && head.status < 300) {
      const length = size(header(head, 'content-length'));
      if (length !== undefined) return length;
    }
  } catch (error) {
    if (error instanceof ProbeTimeout) return undefined;
  }
  try {
    const ranged = await request('GET', url, { ...agent, Range: 'bytes=0-0' }, PROBE_TIMEOUT_MS);
    if (ranged.status === 206) return size(/\/\s*(\d+)\s*$/.exec(header(ranged, 'content-range') ?? '')?.[1]);
    if (ranged.status === 200) return size(header(ranged, 'content-length'));
  } catch {
    // The size stays unknown.
  }
  return undefined;
}

/** A request through the desktop's HTTP plugin; only the head is read. */
export async function bridgeRequest(method: 'HEAD' | 'GET', url: string, headers: Record<string, string>, timeoutMs: number): Promise<ProbeAnswer> {
  let rid: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new ProbeTimeout('The server did not answer in time')), timeoutMs);
  });
  const run = async (): Promise<ProbeAnswer> => {
    rid = await httpFetch({ method, url, headers: Object.entries(headers), data: null, connectTimeout: timeoutMs });
    const head = await httpFetchSend(rid);
    void httpFetchCancelBody(head.rid).catch(() => undefined);
    return { status: head.status, headers: head.headers };
  };
  try {
    return await Promise.race([run(), timeout]);
  } catch (error) {
    if (error instanceof ProbeTimeout && rid !== undefined) void httpFetchCancel(rid).catch(() => undefined);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
