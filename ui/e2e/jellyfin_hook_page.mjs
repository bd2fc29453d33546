// The fake Jellyfin client page (tests/fixtures/fake_jellyfin, /web/hook.html)
// in Chromium with the hook injected at document start as the desktop does:
// the three globals, then ui/dist/jellyfin-hook.js. The embed's message
// handler is stubbed to record what the hook sends (window.__calls), and
// every request not for 127.0.0.1 is aborted before the page loads.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageBundle, untilTrue } from './harness.mjs';

const HOOK = resolve(dirname(fileURLToPath(import.meta.url)), '../dist/jellyfin-hook.js');
export const DEVICE = 'Living "Room" PC';
export const VERSION = '2.5.7';

/** { hook: the built script, probe: the same modules with a window into the hand-off's readers }. */
export async function hookScripts() {
  if (!existsSync(HOOK)) throw new Error(`${HOOK} is missing: build the interface first (make ui)`);
  const hook = await readFile(HOOK, 'utf8');
  // The hook keeps its readers to its own scope; bundled together with this
  // entry, the modules share one state.
  const probe =
    (await pageBundle(
      `import './src/jellyfin/hook/index';
       export { gatherMetadata, readPlayQueue } from './src/jellyfin/hook/metadata';
       export { playbackInfoMeta } from './src/jellyfin/hook/tracks';`,
      '__hookProbe',
    )) + '\nwindow.__hookProbe = __hookProbe;';
  return { hook, probe };
}

/** A fresh context on the fake page with `script` injected (`times` over) after the globals and the stub. */
export async function openHooked(browser, fake, script, { debug = false, times = 1, path = '/web/hook.html' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 }, whatsNewSeen: false });
  await context.route('**/*', (route) =>
    new URL(route.request().url()).hostname === '127.0.0.1' ? route.continue() : route.abort(),
  );
  await context.addInitScript(
    ({ debug, device, version }) => {
      window.__calls = [];
      window.webkit = {
        messageHandlers: {
          zelmoJellyfin: {
            postMessage(message) {
              window.__calls.push(JSON.parse(JSON.stringify(message)));
              return Promise.resolve(null);
            },
          },
        },
      };
      window.__ZELMO_DEBUG_LOGGING__ = debug;
      window.__ZELMO_APP_VERSION__ = version;
      window.__ZELMO_DEVICE_NAME__ = device;
    },
    { debug, device: DEVICE, version: VERSION },
  );
  for (let i = 0; i < times; i += 1) await context.addInitScript({ content: script });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${fake.url}${path}`);
  return { page, context, errors };
}

/** What the hook sent to the desktop with `cmd`. */
export const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);

/** The fake server's lines before a marker request, so that everything sent before it has been printed. */
export async function serverLinesUpTo(fake, page, mark) {
  await page.evaluate((m) => fetch(`/record?kind=mark&text=${m}`), mark);
  await untilTrue(`the mark ${mark}`, () => fake.lines.includes(`record mark ${mark}`), 5000);
  return fake.lines.slice(0, fake.lines.indexOf(`record mark ${mark}`));
}
