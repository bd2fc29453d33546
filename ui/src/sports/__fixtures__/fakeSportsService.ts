// A fake of the sports service for the client's tests: its four host roles
// (site 1, site 2, core, logos) on four ports of 127.0.0.1, each answering
// the routes a test gives it and recording what reached it; and a
// `window.fetchProxy` shim that carries the client's requests to them over
// real HTTP, as the desktop would.
import { readFileSync } from 'node:fs';
import { createServer, request as httpRequest, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import type { FetchProxy } from '../../bridge/windowObjects/types';
import { clearResponseCache } from '../data/espnFetch';

export type HostRole = 'site' | 'site2' | 'core' | 'logos';

const SERVICE_NAMES: Record<HostRole, string> = {
  site: 'sports-site',
  site2: 'sports-site-2',
  core: 'sports-core',
  logos: 'sports-logos',
};

export interface Answer {
  status?: number;
  body: unknown;
}

export interface Received {
  role: HostRole;
  url: string;
  headers: Record<string, string | string[] | undefined>;
}

const FOLDER = dirname(fileURLToPath(import.meta.url));

/** A fixture of this folder, parsed. */
export function fixture(name: string): unknown {
  return JSON.parse(readFileSync(join(FOLDER, name), 'utf8'));
}

export class FakeSportsService {
  readonly received: Received[] = [];
  private readonly routes = new Map<string, Answer>();
  private readonly servers = new Map<HostRole, Server>();
  readonly bases = {} as Record<HostRole, string>;

  /** Answers `pathAndQuery` on `role` with `answer` (JSON, status 200 unless given). */
  route(role: HostRole, pathAndQuery: string, answer: Answer): this {
    this.routes.set(`${role} ${pathAndQuery}`, answer);
    return this;
  }

  /** Forgets the routes and the requests of the previous test. */
  reset(): void {
    this.routes.clear();
    this.received.length = 0;
  }

  /** Answers every path of `role` that has no route of its own. */
  routeAll(role: HostRole, answer: Answer): this {
    this.routes.set(`${role} *`, answer);
    return this;
  }

  requestsTo(role: HostRole): string[] {
    return this.received.filter((entry) => entry.role === role).map((entry) => entry.url);
  }

  async start(): Promise<void> {
    for (const role of Object.keys(SERVICE_NAMES) as HostRole[]) {
      const server = createServer((request, response) => {
        const url = request.url ?? '/';
        this.received.push({ role, url, headers: request.headers });
        const answer = this.routes.get(`${role} ${url}`) ?? this.routes.get(`${role} *`);
        response.writeHead(answer?.status ?? (answer ? 200 : 404), { 'Content-Type': 'application/json' });
        response.end(answer === undefined ? '{"code":404}' : typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body));
      });
      await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
      this.servers.set(role, server);
      this.bases[role] = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    }
  }

  /** Points the page's endpoints at the fake and installs the `fetchProxy` shim. */
  install(): void {
    const testEndpoints = Object.fromEntries(
      (Object.keys(SERVICE_NAMES) as HostRole[]).map((role) => [SERVICE_NAMES[role], this.bases[role]]),
    );
    installFakePage(testEndpoints);
  }

  stop(): Promise<void> {
    return removeFakePage(this.servers.values());
  }
}

/** Points the page's endpoints at fakes on this machine and installs the `fetchProxy` shim. */
export function installFakePage(testEndpoints: Record<string, string>): void {
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: { invoke: async () => null, transformCallback: () => 0, metadata: { testEndpoints } },
    configurable: true,
  });
  window.fetchProxy = fetchProxyShim;
}

/** Takes the endpoints and the shim away again and closes the fakes' servers. */
export async function removeFakePage(servers: Iterable<Server>): Promise<void> {
  Reflect.deleteProperty(window, '__SHELL_INTERNALS__');
  Reflect.deleteProperty(window, 'fetchProxy');
  for (const server of servers) {
    server.closeAllConnections();
    await new Promise((done) => server.close(done));
  }
}

/** Carries the page's requests, with their bodies, to fakes on this machine over real HTTP. */
export const fetchProxyShim: FetchProxy = {
  fetch: (url, options = {}) =>
    new Promise((resolve) => {
      const headers = Object.fromEntries(Object.entries((options.headers ?? {}) as Record<string, string>));
      const outgoing = httpRequest(url, { method: options.method ?? 'GET', headers }, (response) => {
        const chunks: Buffer[] = [];
        response.on('data', (chunk: Buffer) => chunks.push(chunk));
        response.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          const status = response.statusCode ?? 0;
          resolve({
            data: { ok: status >= 200 && status <= 299, status, statusText: response.statusMessage ?? '', text, json: () => JSON.parse(text) },
          });
        });
      });
      outgoing.on('error', (error) => resolve({ error: error.message }));
      if (typeof options.body === 'string') outgoing.write(options.body);
      outgoing.end();
    }),
  fetchBinary: async () => ({ error: 'not used by the sports client', success: false }),
};

/**
 * Waits, in real time, until `condition` holds: the fake timers of a test
 * stop `setTimeout`, while the fake's answers still arrive over the network.
 */
export async function until(condition: () => boolean, what: string): Promise<void> {
  const started = performance.now();
  while (!condition()) {
    if (performance.now() - started > 5_000) throw new Error(`timed out waiting for ${what}`);
    await new Promise((next) => setImmediate(next));
  }
}

type FakedTimer = 'Date' | 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval';

/**
 * The fake for a whole test file: started once, and before every test
 * installed afresh with no routes, no kept answers, an empty page storage
 * and, when `now` is given, the clock stopped there (`timers` names what is
 * faked besides the date).
 */
export function useFakeSportsService(now?: Date, timers: FakedTimer[] = ['Date']): FakeSportsService {
  const fake = new FakeSportsService();
  beforeAll(() => fake.start());
  afterAll(() => fake.stop());
  beforeEach(() => {
    fake.install();
    fake.reset();
    clearResponseCache();
    localStorage.clear();
    if (now !== undefined) {
      vi.useFakeTimers({ toFake: timers });
      vi.setSystemTime(now);
    }
  });
  afterEach(() => vi.useRealTimers());
  return fake;
}
