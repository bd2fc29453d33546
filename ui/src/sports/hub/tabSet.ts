// The hub's full set of tabs in the top bar's order. The World Cup tab shows
// only while its preference is on; a hub left on it falls back to the live
// tab once the preferences say it is off.
import type { HubTab } from './hubTabs';

export const HUB_TAB_ORDER: readonly string[] = ['live', 'upcoming', 'worldcup', 'leagues', 'favorites', 'news', 'leaders', 'settings'];

const rank = (id: string) => {
  const index = HUB_TAB_ORDER.indexOf(id);
  return index === -1 ? HUB_TAB_ORDER.length : index;
};

/** The built tabs in the bar's order, the World Cup tab only while it is wanted. */
export function visibleHubTabs(tabs: readonly HubTab[], showWorldCup: boolean): HubTab[] {
  return tabs.filter((tab) => tab.id !== 'worldcup' || showWorldCup).sort((a, b) => rank(a.id) - rank(b.id));
}

/** The tab to keep once the preferences are known: live in place of a hidden World Cup tab. */
export function tabAfterPreferences(selected: string, loaded: boolean, showWorldCup: boolean): string {
  return loaded && !showWorldCup && selected === 'worldcup' ? 'live' : selected;
}
