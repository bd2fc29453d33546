// What the sports area reads once when the page starts: the followed leagues
// and switches, and the auto-link settings. Both wait for the library to open;
// a failure keeps the defaults, and screens load again while still unloaded.
import { useLeagueAutoLinkConfigStore } from '../links/autoLinkConfig';
import { useSportsPrefsStore } from './sportsPrefsStore';

export function startSportsPreferences(): void {
  void useSportsPrefsStore.getState().loadSettings().catch(() => undefined);
  void useLeagueAutoLinkConfigStore.getState().ensureLoaded();
}
