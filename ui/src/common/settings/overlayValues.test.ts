// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { readOverlayValues } from './overlayValues';

const migrated = { v3DefaultMigrated: true };

describe('values read when the settings overlay opens', () => {
  it.each<[unknown, number]>([
    [20, 50],
    [9000, 5000],
    ['x', 1000],
    [1234.6, 1235],
    [Number.POSITIVE_INFINITY, 1000],
    [undefined, 1000],
  ])('maxSearchResults %s reads as %s', (stored, shown) => {
    expect(readOverlayValues({ ...migrated, maxSearchResults: stored }).values.maxSearchResults).toBe(shown);
  });

  it.each<[unknown, string]>([
    ['weird', 'global'],
    ['perSource', 'perSource'],
    ['both', 'both'],
    [undefined, 'global'],
  ])('favoritesMode %s reads as %s', (stored, shown) => {
    expect(readOverlayValues({ ...migrated, favoritesMode: stored }).values.favoritesMode).toBe(shown);
  });

  it.each<[Record<string, unknown>, boolean, boolean]>([
    [{ launchToTrayOnStartup: true }, true, true],
    [{ launchOnStartup: false, launchToTrayOnStartup: true }, false, false],
    [{ launchOnStartup: true }, true, false],
    [{}, false, false],
  ])('start with the system from %j: launch %s, to tray %s', (stored, launch, tray) => {
    const { values } = readOverlayValues({ ...migrated, ...stored });
    expect(values.launchOnStartup).toBe(launch);
    expect(values.launchToTrayOnStartup).toBe(tray);
  });

  it('runs the interface migration once: without the mark the version is v3 and the mark is to be written', () => {
    const first = readOverlayValues({ modernUiEnabled: 'v2' });
    expect(first.values.modernUiEnabled).toBe('v3');
    expect(first.migration).toEqual({ modernUiEnabled: 'v3', v3DefaultMigrated: true });
    const later = readOverlayValues({ modernUiEnabled: 'v2', v3DefaultMigrated: true });
    expect(later.values.modernUiEnabled).toBe('v2');
    expect(later.migration).toBeNull();
  });

  it('takes missing keys at their defaults, the channel font from the interface version', () => {
    const { values } = readOverlayValues({ ...migrated, modernUiEnabled: 'v2' }, { showVolumePercent: false });
    expect(values).toMatchObject({
      showAllChannels: true,
      vodRefreshHours: 24,
      epgRefreshHours: 6,
      channelSortOrder: 'provider',
      timeshiftCacheBytes: 268435456,
      widgetBgOpacity: 0.55,
      collapseSourceCategoriesOnStartup: false,
      navHiddenTabs: [],
      showVolumePercent: false,
      channelFontSize: 14,
      epgVisibleHours: 'auto',
    });
    expect(values.epgSyncConcurrency).toBeUndefined();
    expect(readOverlayValues({ ...migrated }).values.channelFontSize).toBe(12);
    expect(readOverlayValues({ ...migrated, epgSyncConcurrency: 3 }).values.epgSyncConcurrency).toBe(3);
  });
});
