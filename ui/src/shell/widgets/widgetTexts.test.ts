// The home screen's status line and the what's-next time span.
import i18next from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import { i18nSetup } from '../../i18n';
import { syncRuns, syncStatusLine, timeSpan } from './widgetTexts';

beforeAll(() => i18nSetup());
const t = ((key: string) => i18next.t(key)) as Parameters<typeof syncStatusLine>[1];
const idle = { syncStatusMessage: null, channelSyncing: false, vodSyncing: false, tmdbMatching: false };

describe('sync status line', () => {
  it.each([
    [{ channelSyncing: true, syncStatusMessage: 'Auto-sync batch 1/2: Demo' }, 'Auto-sync batch 1/2: Demo'],
    [{ channelSyncing: true, vodSyncing: true }, 'Syncing channels & VOD...'],
    [{ channelSyncing: true }, 'Syncing channels...'],
    [{ vodSyncing: true }, 'Syncing VOD...'],
    [{ tmdbMatching: true }, 'Matching with TMDB...'],
  ])('%o reads %s', (flags, line) => {
    const state = { ...idle, ...flags };
    expect(syncRuns(state)).toBe(true);
    expect(syncStatusLine(state, t)).toBe(line);
  });

  it('shows nothing while nothing syncs', () => {
    expect(syncRuns(idle)).toBe(false);
  });
});

describe('what comes next', () => {
  const start = new Date(2026, 0, 5, 13, 5).getTime();
  const end = new Date(2026, 0, 5, 14, 30).getTime();
  it.each([
    ['24h', '13:05 – 14:30'],
    ['12h', '01:05 PM – 02:30 PM'],
  ])('spans the programme on the %s clock', (clock, text) => {
    expect(timeSpan(start, end, clock, 'en-US').replace(/\u202f/g, ' ')).toBe(text);
  });
});
