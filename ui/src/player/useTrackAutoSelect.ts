// The automatic track choice wired to the player: the poll of
// `tracks/autoSelect.ts` starts with every start (and every reload of a
// retry or a backup), the user's subtitle is restored after a reload, and a
// seek clears the subtitle decoder's stale lines by switching the track off
// and on again.
import { useEffect, useRef } from 'react';
import { isDesktopShell, listenAll } from '../bridge';
import { jellyfinTrackChoice } from '../jellyfin';
import { logInfo } from '../common/logger';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { Bridge } from './Bridge';
import { getUserSubtitleIntent } from './subtitleProperties';
import { applySubtitleStyle } from './subtitleStyle';
import { TrackAutoSelect } from './tracks/autoSelect';
import type { PlayerTrack } from './tracks/trackChoice';
import type { PlaybackCore } from './usePlaybackCore';

const trackList = async (): Promise<PlayerTrack[]> => {
  const list = await Bridge.getTrackList();
  return Array.isArray(list) ? (list as PlayerTrack[]) : [];
};

export function useTrackAutoSelect(core: PlaybackCore) {
  const { requested, seekHappened } = core;
  // The item whose tracks are chosen: the one loading, else the one playing (not the one before it).
  const item = useRef(core.vodLoadingInfo ?? core.vodInfo);
  item.current = core.vodLoadingInfo ?? core.vodInfo;
  const selector = useRef<TrackAutoSelect | null>(null);
  selector.current ??= new TrackAutoSelect({
    getTrackList: trackList,
    setSubtitle: (id) => Bridge.setSubtitleTrack(id),
    setAudio: (id) => Bridge.setAudioTrack(id),
    applySubtitleStyle,
    intent: getUserSubtitleIntent,
    languages: () => {
      const s = useSettingsStore.getState().subtitleSettings;
      return { subtitle: s?.defaultLanguage ?? 'en', audio: s?.defaultAudioLanguage ?? 'default' };
    },
    preferred: () => jellyfinTrackChoice(item.current),
    addSubtitle: (url, title, lang) => Bridge.addSubtitleFile(url, 'auto', title, lang),
  });
  const select = selector.current;

  // Every start asks for an item anew; its tracks are chosen once the player reads them.
  useEffect(() => {
    if (requested === null) return;
    select.start();
  }, [requested, select]);
  useEffect(() => () => select.stop(), [select]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    const listeners = listenAll([
      ['mpv-file-loaded', () => void select.restoreAfterReload()],
      [
        'mpv-playback-restart',
        () => {
          if (!seekHappened.current) return;
          seekHappened.current = false;
          void trackList().then(async (tracks) => {
            const id = tracks.find((track) => track.type === 'sub' && track.selected === true)?.id ?? 0;
            if (!(id > 0)) return;
            logInfo(`[Subtitle] Playback-restart after seek — cycling subtitle track ${id} to clear libass/CC decoder cache`);
            await Bridge.setSubtitleTrack(0);
            await Bridge.setSubtitleTrack(id);
          }).catch(() => undefined);
        },
      ],
    ]);
    return () => listeners.stop();
  }, [select]);

  return {
    autoSelectSubtitle: async (tracks?: PlayerTrack[]) =>
      select.autoSelectSubtitle(tracks ?? (await trackList()).filter((track) => track.type === 'sub')),
    autoSelectAudio: async (tracks?: PlayerTrack[]) =>
      select.autoSelectAudio(tracks ?? (await trackList()).filter((track) => track.type === 'audio')),
  };
}
