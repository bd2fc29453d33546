// Three addons on 127.0.0.1 for the addon client's tests, served by one
// server under their own paths: "cinema" answers everything and needs a
// configuration, "broken" answers its manifest and fails every other request
// with a 500, and "slow" holds its stream answers until the test releases
// them. Every request is recorded with its full URL and headers. The page
// reaches them through the sports fakes' `window.fetchProxy` shim, over real
// HTTP as the desktop would.
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { installFakePage, removeFakePage } from '../../sports/__fixtures__/fakeSportsService';
import { resetAddonClientForTests, type InstalledAddon } from '../addonClient';
import { clearSubLogs } from '../subtitleTrace';

export type AddonName = 'cinema' | 'broken' | 'slow';

export interface Received {
  url: string;
  headers: IncomingHttpHeaders;
}

const MANIFESTS: Record<AddonName, Record<string, unknown>> = {
  cinema: {
    id: 'test.cinema',
    name: 'Cinema',
    version: '1.0.0',
    resources: ['catalog', 'meta', 'stream', 'subtitles'],
    types: ['movie'],
    behaviorHints: { configurationRequired: true },
  },
  broken: { id: 'test.broken', name: 'Broken', version: '1.0.0', resources: ['catalog', 'meta', 'stream', 'subtitles'] },
  // The stream resource as an object limited to series: it is asked for every type.
  slow: { id: 'test.slow', name: 'Slow', version: '1.0.0', resources: ['meta', { name: 'stream', types: ['series'] }] },
};

export class FakeAddons {
  readonly received: Received[] = [];
  /** Bodies by path after the addon's prefix, such as "/meta/movie/tt1.json" (a text goes as a file); others get a 404. */
  readonly answers = new Map<string, unknown>();
  private server: Server | null = null;
  private held: (() => void)[] = [];
  holdSlow = false;
  base = '';

  url(addon: AddonName): string {
    return `${this.base}/${addon}`;
  }

  installed(addon: AddonName, query = ''): InstalledAddon {
    return { id: String(MANIFESTS[addon].id), baseUrl: this.url(addon) + query, manifest: MANIFESTS[addon], installedAt: 1 };
  }

  paths(): string[] {
    return this.received.map((r) => new URL(r.url).pathname + new URL(r.url).search);
  }

  releaseSlow(): void {
    for (const release of this.held.splice(0)) release();
  }

  reset(): void {
    this.received.length = 0;
    this.answers.clear();
    this.holdSlow = false;
    this.releaseSlow();
  }

  async start(): Promise<void> {
    this.server = createServer((request, response) => {
      const url = new URL(request.url ?? '/', 'http://127.0.0.1');
      this.received.push({ url: url.toString(), headers: request.headers });
      const [, addon, ...rest] = url.pathname.split('/');
      const path = `/${rest.join('/')}`;
      // A text body is a file (a subtitle) and goes as it is; anything else as JSON.
      const send = (status: number, body: unknown) => {
        response.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json' });
        response.end(typeof body === 'string' ? body : JSON.stringify(body));
      };
      const manifest = MANIFESTS[addon as AddonName];
      if (!manifest) return send(404, {});
      if (path === '/manifest.json') return send(200, manifest);
      if (addon === 'broken') return send(500, { error: 'broken' });
      const body = this.answers.get(`${addon}${path}`);
      const answer = () => (body === undefined ? send(404, {}) : send(200, body));
      if (addon === 'slow' && this.holdSlow) this.held.push(answer);
      else answer();
    });
    await new Promise<void>((ready) => this.server?.listen(0, '127.0.0.1', ready));
    this.base = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  install(): void {
    installFakePage({});
  }

  stop(): Promise<void> {
    this.releaseSlow();
    return removeFakePage(this.server ? [this.server] : []);
  }
}

/**
 * The fake addons for a whole test file: started once, and before every
 * test installed afresh with no answers, an empty client cache and an empty
 * subtitle trace.
 */
export function useFakeAddons(): FakeAddons {
  const fake = new FakeAddons();
  beforeAll(() => fake.start());
  afterAll(() => fake.stop());
  beforeEach(() => {
    fake.reset();
    fake.install();
    resetAddonClientForTests();
    clearSubLogs();
  });
  return fake;
}
