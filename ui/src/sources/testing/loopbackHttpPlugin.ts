// The desktop's HTTP plugin for Vitest suites that run a screen against the
// fake provider: page requests (window.fetchProxy, as in the program) are
// answered by Node's fetch, held to 127.0.0.1 by `loopbackFetch`. Answers
// `urls`, every address asked in order, and `uninstall`.
import { loopbackFetch } from './loopbackFetch';

export function installLoopbackHttpPlugin(): { urls: string[]; uninstall(): void } {
  const urls: string[] = [];
  const pending = new Map<number, Promise<{ status: number; text: string }>>();
  const bodies = new Map<number, string>();
  let nextRid = 1;
  const invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    switch (cmd) {
      case 'plugin:http|fetch': {
        const config = args.clientConfig as { url: string; headers: [string, string][] };
        urls.push(config.url);
        const rid = nextRid++;
        pending.set(rid, loopbackFetch(config.url, Object.fromEntries(config.headers)));
        return rid;
      }
      case 'plugin:http|fetch_send': {
        const answer = await pending.get(args.rid as number)!;
        const rid = nextRid++;
        bodies.set(rid, btoa(String.fromCharCode(...new TextEncoder().encode(answer.text))));
        return { status: answer.status, statusText: '', url: '', headers: [], rid };
      }
      case 'plugin:http|fetch_read_body':
        return [bodies.get(args.rid as number) ?? '', true];
      case 'plugin:http|fetch_cancel':
      case 'plugin:http|fetch_cancel_body':
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  };
  const before = window.__SHELL_INTERNALS__;
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 } as unknown as Window['__SHELL_INTERNALS__'];
  return {
    urls,
    uninstall: () => {
      window.__SHELL_INTERNALS__ = before;
    },
  };
}
