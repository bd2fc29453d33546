// Settings > About against an in-memory desktop: the version, the icon
// choice (kept whatever the desktop answers), the yt-dlp update answers and
// the links, which open only as web addresses.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { AboutSettingsTab } from './AboutSettingsTab';
import { isWebAddress, ytdlpOutcome } from './aboutLinks';

afterEach(() => {
  cleanup();
  resetPage();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
let desktop: FakeDesktop;

const FOUND = { found: true, path: '/usr/bin/yt-dlp', version: '2025.01.01' };

async function openTab(ytdlpInfo: () => unknown = () => FOUND) {
  desktop = installFakeDesktop();
  desktop.on('plugin:app|version', () => '3.2.1');
  desktop.on('ytdlp_info', ytdlpInfo);
  desktop.on('open_external_url', () => null);
  render(<AboutSettingsTab />);
  await settle();
  return screen.getByRole('region', { name: 'About Vantrel' });
}

const calls = (cmd: string) => desktop.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

describe('the yt-dlp update answers', () => {
  it.each([
    [{ status: 'upToDate', version: '2025.01.01' }, { kind: 'upToDate', version: '2025.01.01' }],
    [{ status: 'updated', version: '2025.02.02', path: '/data/yt-dlp' }, { kind: 'updated', version: '2025.02.02', shown: { path: '/data/yt-dlp', version: '2025.02.02' } }],
    [{ status: 'notSupported' }, { kind: 'notSupported' }],
    [{ status: 'failed', message: 'no network' }, { kind: 'error', message: 'no network' }],
    [{ status: 'odd' }, { kind: 'error', message: 'odd' }],
  ])('%j', (answer, outcome) => {
    expect(ytdlpOutcome(answer)).toEqual(outcome);
  });

  it.each([
    ['https://example.org/x', true],
    ['http://127.0.0.1:9/', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['not a url', false],
  ])('%s is a web address: %s', (url, web) => {
    expect(isWebAddress(url)).toBe(web);
  });
});

describe('Settings > About', () => {
  it('shows the version and the found yt-dlp', async () => {
    const tab = await openTab();
    expect(tab.querySelector('[data-field="app-version"]')?.textContent).toContain('3.2.1');
    expect(tab.querySelector('[data-field="ytdlp-path"]')?.textContent).toBe('/usr/bin/yt-dlp');
    expect(tab.querySelector('[data-field="ytdlp-version"]')?.textContent).toBe('2025.01.01');
  });

  it.each([
    ['not found', () => ({ found: false, path: null, version: null })],
    [
      'the call failing',
      () => {
        throw 'no helper';
      },
    ],
  ])('reads "Not found" for yt-dlp %s', async (_name, info) => {
    const tab = await openTab(info);
    expect(tab.querySelector('[data-field="ytdlp-path"]')?.textContent).toBe('Not found');
    expect(tab.querySelector('[data-field="ytdlp-version"]')?.textContent).toBe('Not found');
  });

  it('keeps the chosen icon when the desktop cannot apply it', async () => {
    const tab = await openTab();
    desktop.on('set_app_icon', () => {
      throw 'icon failed';
    });
    expect(within(tab).getByRole('radio', { name: 'Midnight Stand' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(tab).getByRole('radio', { name: 'Neon TV Bot' }));
    await settle();
    expect(calls('set_app_icon')).toEqual([{ iconId: 'neon-robot' }]);
    expect(window.localStorage.getItem('zelmo_app_icon')).toBe('neon-robot');
    expect(within(tab).getByRole('radio', { name: 'Neon TV Bot' }).getAttribute('aria-checked')).toBe('true');
    expect(within(tab).getByRole('radio', { name: 'Midnight Stand' }).getAttribute('aria-checked')).toBe('false');
  });

  it('shows what an update answered and replaces the shown helper after an update', async () => {
    const tab = await openTab();
    desktop.on('update_ytdlp', () => ({ status: 'updated', path: '/data/yt-dlp', version: '2025.02.02' }));
    fireEvent.click(within(tab).getByRole('button', { name: 'Update yt-dlp' }));
    await settle();
    expect(within(tab).getByRole('status').textContent).toBe('Updated to 2025.02.02');
    expect(tab.querySelector('[data-field="ytdlp-path"]')?.textContent).toBe('/data/yt-dlp');
    desktop.on('update_ytdlp', () => {
      throw 'no network';
    });
    fireEvent.click(within(tab).getByRole('button', { name: 'Update yt-dlp' }));
    await settle();
    expect(within(tab).getByRole('status').textContent).toBe('Update failed: no network');
  });

  it('opens the links in the browser through the desktop', async () => {
    const tab = await openTab();
    for (const name of ['GitHub', 'Documentation', 'Discord']) fireEvent.click(within(tab).getByRole('button', { name }));
    const opened = calls('open_external_url').map((args) => String(args.url));
    expect(opened).toHaveLength(3);
    expect(opened.every(isWebAddress)).toBe(true);
  });
});
