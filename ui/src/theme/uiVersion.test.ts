import { afterEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { applyUiVersion, loadInitialUiVersion, uiVersionFromSetting } from './uiVersion';

const root = () => document.documentElement;
const versionLinks = () =>
  [...document.head.querySelectorAll<HTMLLinkElement>('link[data-ui-version-css="true"]')].map((link) =>
    link.getAttribute('href')?.replace(/^.*\//, '').replace(/[-?.].*$/, ''),
  );
const atStart = useSettingsStore.getState();

afterEach(() => useSettingsStore.setState(atStart, true));

describe('interface version', () => {
  it.each([
    ['v3', 'v3'],
    [undefined, 'v3'],
    [true, 'v2'],
    ['v2', 'v2'],
    [false, 'v1'],
    ['v1', 'v1'],
  ])('setting %s gives %s', (setting, version) => {
    expect(uiVersionFromSetting(setting)).toBe(version);
  });

  it('keeps the light overrides last while the version sheets come and go', () => {
    applyUiVersion('v3');
    expect(versionLinks()).toEqual(['ModernV2', 'ModernV3', 'light']);
    expect(root().className.split(' ').sort()).toEqual(['modern-ui', 'modern-ui-v3']);
    expect(root().getAttribute('data-ui-version')).toBe('v3');

    applyUiVersion('v1');
    expect(versionLinks()).toEqual(['light']);
    expect(root().classList.contains('modern-ui')).toBe(false);

    applyUiVersion('v2');
    expect(versionLinks()).toEqual(['ModernV2', 'light']);
    expect(root().classList.contains('modern-ui-v3')).toBe(false);

    applyUiVersion('v3');
    expect(versionLinks()).toEqual(['ModernV2', 'ModernV3', 'light']);
    expect(document.head.lastElementChild?.getAttribute('href')).toContain('light-theme-overrides');
  });

  it.each([
    ['the stored version', async () => ({ modernUiEnabled: 'v1' }), 'v1'],
    ['version 3 when unset', async () => ({}), 'v3'],
    ['version 3 when the read fails', () => Promise.reject(new Error('no store')), 'v3'],
  ])('start-up applies %s', async (_, read, version) => {
    applyUiVersion('v2');
    await loadInitialUiVersion(read);
    expect(root().getAttribute('data-ui-version')).toBe(version);
  });

  it('does not undo a version chosen while the file was being read', async () => {
    applyUiVersion('v3');
    let answer = (_: Record<string, unknown>) => undefined as void;
    const loading = loadInitialUiVersion(() => new Promise((resolve) => (answer = resolve)));
    useSettingsStore.setState({ modernUiEnabled: 'v2' });
    applyUiVersion('v2');
    answer({ modernUiEnabled: 'v1' });
    await loading;
    expect(root().getAttribute('data-ui-version')).toBe('v2');
  });
});
