// The fake Jellyfin server of the desktop's tests (tests/fixtures/fake_jellyfin)
// on 127.0.0.1, and a `window.fetchProxy` that reaches it over plain HTTP and
// records every request with its headers, as the desktop's fetch would send it.
import { type ChildProcess, spawn } from 'node:child_process';
import { request } from 'node:http';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { FetchOptions, FetchProxy } from '../../bridge/windowObjects/types';

const SERVER = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/fake_jellyfin/server.py');

export interface FakeJellyfin {
  origin: string;
  stop(): void;
}

export async function startFakeJellyfin(): Promise<FakeJellyfin> {
  const child: ChildProcess = spawn('python3', [SERVER], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const port = await new Promise<string>((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error('the fake Jellyfin server ended before it listened')));
  });
  return { origin: `http://127.0.0.1:${port.trim()}`, stop: () => void child.kill() };
}

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

function headerRecord(headers: HeadersInit | undefined): Record<string, string> {
  if (headers === undefined) return {};
  if (Array.isArray(headers)) return Object.fromEntries(headers.map(([name, value]) => [String(name), String(value)]));
  return Object.fromEntries(Object.entries(headers as Record<string, string>).map(([name, value]) => [name, String(value)]));
}

/** Installs a `window.fetchProxy` that sends to loopback only and keeps what it sent. */
export function installLoopbackFetchProxy(): { sent: SentRequest[]; remove(): void } {
  const sent: SentRequest[] = [];
  const fetchText = (url: string, options: FetchOptions = {}) =>
    new Promise<Awaited<ReturnType<FetchProxy['fetch']>>>((resolve) => {
      const target = new URL(url);
      if (target.hostname !== '127.0.0.1') return resolve({ error: 'only loopback in tests' });
      const headers = headerRecord(options.headers);
      const body = typeof options.body === 'string' ? options.body : null;
      sent.push({ url, method: options.method ?? 'GET', headers, body });
      const length = body === null ? {} : { 'Content-Length': String(Buffer.byteLength(body)) };
      const outgoing = request(target, { method: options.method ?? 'GET', headers: { ...headers, ...length } }, (answer) => {
        let text = '';
        answer.setEncoding('utf8');
        answer.on('data', (chunk: string) => (text += chunk));
        answer.on('end', () => {
          const status = answer.statusCode ?? 0;
          resolve({ data: { ok: status >= 200 && status <= 299, status, statusText: answer.statusMessage ?? '', text, json: () => JSON.parse(text) } });
        });
      });
      outgoing.on('error', (error) => resolve({ error: error.message }));
      options.signal?.addEventListener('abort', () => outgoing.destroy(new Error('Request cancelled')));
      if (body !== null) outgoing.write(body);
      outgoing.end();
    });
  window.fetchProxy = { fetch: fetchText, fetchBinary: async () => ({ error: 'not used', success: false }) } as unknown as FetchProxy;
  return { sent, remove: () => delete window.fetchProxy };
}
