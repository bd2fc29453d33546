// Fakes of Trakt and Simkl for the scrobble tests: one server each on
// 127.0.0.1, answering from scripted queues per method and path (the last
// answer of a queue repeats) and recording every request with its headers
// and JSON body; and a `window.fetchProxy` shim that carries the page's
// requests to them over real HTTP, as the desktop would (the sports fakes' shim).
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { installFakePage, removeFakePage } from '../../sports/__fixtures__/fakeSportsService';

export { until } from '../../sports/__fixtures__/fakeSportsService';

export type Service = 'trakt' | 'simkl';

export interface Answer {
  status?: number;
  body?: unknown;
}

export interface Received {
  service: Service;
  method: string;
  /** Path without the query. */
  path: string;
  query: URLSearchParams;
  headers: Record<string, string | string[] | undefined>;
  body: unknown;
}

export class FakeScrobbleServices {
  readonly received: Received[] = [];
  private readonly queues = new Map<string, Answer[]>();
  private readonly servers = new Map<Service, Server>();
  readonly bases = {} as Record<Service, string>;

  /** Answers `method path` of `service` with the answers in turn, the last one from then on. */
  answer(service: Service, route: string, ...answers: Answer[]): this {
    this.queues.set(`${service} ${route}`, [...answers]);
    return this;
  }

  reset(): void {
    this.queues.clear();
    this.received.length = 0;
  }

  requests(service: Service, route?: string): Received[] {
    return this.received.filter((r) => r.service === service && (route === undefined || `${r.method} ${r.path}` === route));
  }

  async start(): Promise<void> {
    for (const service of ['trakt', 'simkl'] as Service[]) {
      const server = createServer((request, response) => {
        const chunks: Buffer[] = [];
        request.on('data', (chunk: Buffer) => chunks.push(chunk));
        request.on('end', () => {
          const url = new URL(request.url ?? '/', 'http://127.0.0.1');
          const text = Buffer.concat(chunks).toString('utf8');
          const method = request.method ?? 'GET';
          this.received.push({ service, method, path: url.pathname, query: url.searchParams, headers: request.headers, body: text === '' ? undefined : JSON.parse(text) });
          const queue = this.queues.get(`${service} ${method} ${url.pathname}`);
          const answer = queue === undefined ? { status: 404, body: {} } : queue.length > 1 ? (queue.shift() as Answer) : queue[0];
          response.writeHead(answer.status ?? 200, { 'Content-Type': 'application/json' });
          response.end(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
        });
      });
      await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
      this.servers.set(service, server);
      this.bases[service] = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    }
  }

  install(): void {
    installFakePage({ ...this.bases });
  }

  stop(): Promise<void> {
    return removeFakePage(this.servers.values());
  }
}

/** The fakes for a whole test file: started once, installed afresh with no answers before every test. */
export function useFakeScrobbleServices(): FakeScrobbleServices {
  const fake = new FakeScrobbleServices();
  beforeAll(() => fake.start());
  afterAll(() => fake.stop());
  beforeEach(() => {
    fake.install();
    fake.reset();
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });
  return fake;
}
