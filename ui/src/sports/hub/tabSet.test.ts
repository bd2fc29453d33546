// @vitest-environment node
// The hub's tab bar: the fixed order whatever order the screens were listed
// in, the World Cup tab only while wanted, and the fall back to live.
import { describe, expect, it } from 'vitest';
import type { HubTab } from './hubTabs';
import { tabAfterPreferences, visibleHubTabs } from './tabSet';

const tab = (id: string): HubTab => ({ id, labelKey: `sports:tabs.${id}`, component: () => null });
const listed = ['settings', 'leagues', 'worldcup', 'live', 'news', 'upcoming', 'leaders', 'favorites'].map(tab);

describe('the hub tabs', () => {
  it('follow the bar order, with the World Cup tab only while it is wanted', () => {
    expect(visibleHubTabs(listed, true).map((t) => t.id)).toEqual(['live', 'upcoming', 'worldcup', 'leagues', 'favorites', 'news', 'leaders', 'settings']);
    expect(visibleHubTabs(listed, false).map((t) => t.id)).toEqual(['live', 'upcoming', 'leagues', 'favorites', 'news', 'leaders', 'settings']);
  });

  it.each([
    ['a hidden World Cup tab falls back to live', 'worldcup', true, false, 'live'],
    ['not before the preferences are loaded', 'worldcup', false, false, 'worldcup'],
    ['a shown World Cup tab stays', 'worldcup', true, true, 'worldcup'],
    ['another tab stays', 'leagues', true, false, 'leagues'],
  ])('%s', (_name, selected, loaded, shown, expected) => {
    expect(tabAfterPreferences(selected, loaded, shown)).toBe(expected);
  });
});
