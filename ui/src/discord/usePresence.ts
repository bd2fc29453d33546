// The two hooks the application shell and the player mount: the options and
// the view the user browses, and what plays.
import { useEffect } from 'react';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import {
  type BrowsedItem,
  browsingRecordFor,
  configurePresence,
  DEFAULT_PRESENCE_CONFIG,
  setBrowsingPresence,
  setNowPlayingPresence,
} from './presence';

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

/** The six options from the settings store and the browsing record of the shell's view. */
export function useDiscordPresence(view: string, movie: BrowsedItem, series: BrowsedItem): void {
  const enabled = useSettingsStore((s) => s.discordRichPresence);
  const hideTitle = useSettingsStore((s) => s.discordHideTitle);
  const showWhenPaused = useSettingsStore((s) => s.discordShowWhenPaused);
  const showWhenBrowsing = useSettingsStore((s) => s.discordShowWhenBrowsing);
  const showPoster = useSettingsStore((s) => s.discordShowPoster);
  const showTimestamp = useSettingsStore((s) => s.discordShowTimestamp);
  useEffect(() => {
    const d = DEFAULT_PRESENCE_CONFIG;
    configurePresence({
      enabled: flag(enabled, d.enabled),
      hideTitle: flag(hideTitle, d.hideTitle),
      showWhenPaused: flag(showWhenPaused, d.showWhenPaused),
      showWhenBrowsing: flag(showWhenBrowsing, d.showWhenBrowsing),
      showPoster: flag(showPoster, d.showPoster),
      showTimestamp: flag(showTimestamp, d.showTimestamp),
    });
  }, [enabled, hideTitle, showWhenPaused, showWhenBrowsing, showPoster, showTimestamp]);
  useEffect(() => {
    setBrowsingPresence(browsingRecordFor(view, movie, series));
  }, [view, movie, series, enabled]);
}

/** What the player has loaded; `playing` false withdraws it. */
export interface NowPlayingInput {
  playing: boolean;
  paused: boolean;
  title?: string | null;
  subtitle?: string | null;
  posterUrl?: string | null;
  positionSec?: number;
  durationSec?: number;
  startTs?: number;
  endTs?: number;
}

export function useNowPlayingPresence(input: NowPlayingInput): void {
  const { playing, paused, title, subtitle, posterUrl, startTs, endTs } = input;
  const positionSec = input.positionSec ?? 0;
  const durationSec = input.durationSec ?? 0;
  useEffect(() => {
    if (!playing || !title) {
      setNowPlayingPresence(null);
      return;
    }
    setNowPlayingPresence({
      title,
      subtitle: subtitle || undefined,
      posterUrl: posterUrl || undefined,
      paused,
      positionSec,
      durationSec,
      startTs,
      endTs,
    });
  }, [playing, paused, title, subtitle, posterUrl, positionSec, durationSec, startTs, endTs]);
  useEffect(() => () => setNowPlayingPresence(null), []);
}
