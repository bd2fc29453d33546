// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { guideRows } from '../testing/guideRows';
import { applyStyle, filterCards, gridColumns, hasUnsavedCards, loadLogoCards, pendingChanges, saveLogoCards, tabCounts } from './logoEditorData';

const database = useTestDatabase();
const rows = guideRows(() => database.t);

const channels = ['Sky News', 'Sky Sports', 'Sky Movies', 'BBC One', 'BBC Two'].map((name, i) => ({ stream_id: `c${i}`, name, stream_icon: `http://l/${i}.png`, source_id: 's1' }));

describe('the logo editor', () => {
  it('gives "Light" for all filtered cards to only the three the search keeps, and saves only those', async () => {
    rows.override('c3', { background: 'dark', padding: 'padded' });
    const cards = await loadLogoCards(channels);
    expect(cards[3]).toMatchObject({ loadedBackground: 'dark', loadedPadding: 'default' });
    const filtered = filterCards(cards, 'SKY', 'all');
    expect(filtered).toHaveLength(3);
    const lit = applyStyle(cards, new Set(filtered.map((card) => card.streamId)), { background: 'light' });
    expect(lit.map((card) => card.background)).toEqual(['light', 'light', 'light', 'dark', 'auto']);
    expect(tabCounts(lit)).toEqual({ all: 5, auto: 1, light: 3, dark: 1, 'no-padding': 0 });
    expect(filterCards(lit, '', 'light').map((card) => card.name)).toEqual(['Sky News', 'Sky Sports', 'Sky Movies']);
    const saved = await saveLogoCards(lit);
    expect(saved.count).toBe(3);
    expect(hasUnsavedCards(saved.cards)).toBe(false);
    expect(rows.all('SELECT stream_id, logo_background FROM epg_channel_overrides ORDER BY stream_id')).toEqual([
      { stream_id: 'c0', logo_background: 'light' },
      { stream_id: 'c1', logo_background: 'light' },
      { stream_id: 'c2', logo_background: 'light' },
      { stream_id: 'c3', logo_background: 'dark' },
    ]);
  });

  it('clears the unsaved mark when a card is set back, and sends only the fields that changed', async () => {
    const cards = await loadLogoCards(channels);
    const one = new Set(['c0']);
    const dark = applyStyle(cards, one, { background: 'dark' });
    expect(hasUnsavedCards(dark)).toBe(true);
    expect(hasUnsavedCards(applyStyle(dark, one, { background: 'auto' }))).toBe(false);
    expect(pendingChanges(applyStyle(dark, new Set(['c1']), { padding: 'none' }))).toEqual([
      { streamId: 'c0', logoBackground: 'dark' },
      { streamId: 'c1', logoPadding: 'none' },
    ]);
  });

  it('deletes the override row when clearing the padding leaves it holding nothing', async () => {
    rows.override('c0', { padding: 'none' });
    rows.override('c1', { padding: 'none', epg: 'keep.uk' });
    const cards = await loadLogoCards(channels);
    await saveLogoCards(applyStyle(cards, new Set(['c0', 'c1']), { padding: undefined }));
    expect(rows.overrideRow('c0')).toBeNull();
    expect(rows.overrideRow('c1')).toMatchObject({ epg_channel_id: 'keep.uk', logo_padding: null });
  });

  it.each([
    [672, 3],
    [657, 2],
    [100, 1],
    [0, 1],
  ])('lays a grid %i px wide out in %i columns', (width, columns) => {
    expect(gridColumns(width)).toBe(columns);
  });
});
