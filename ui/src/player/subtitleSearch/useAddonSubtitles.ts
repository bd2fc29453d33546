// The subtitles that the installed addons offer for the addon title now
// playing: asked from every addon given that has the subtitles resource,
// shaped into one list per language, the default language's best entry
// loaded by itself, and any entry loaded on the user's choice. The file is
// written below the data folder's "subtitles" folder by the one subtitle
// writer. An answer that is only a translation queue's placeholder is not
// loaded: its place in the queue is shown, for the user to check again.
import i18next from 'i18next';
import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchAddonSubtitles, type InstalledAddon } from '../../addons';
import { errorMessage } from '../../common/redact';
import { addToast } from '../../common/toastStore';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { Bridge } from '../Bridge';
import type { AddonPlayItem, VodRequest } from '../playbackItems';
import { getUserSubtitleIntent } from '../subtitleProperties';
import { addonSubtitleLabel, downloadAddonSubtitle } from '../subtitles/addonSubtitles';
import { loadSubtitleFile, log } from './subtitleActions';
import {
  addonQueueLabel, buildAddonSubtitleList, detectAddonQueue, normalizeSubtitleLang, pickAddonSubtitle,
  type AddonQueueState, type AddonSubtitleListEntry,
} from './subtitleRules';

/** The two addon sources, each with its own installed addons. */
export type AddonSource = 'stremio' | 'nuvio';

/** The enabled addons of a source, from the store that holds them. */
export type AddonsOf = (source: AddonSource) => readonly InstalledAddon[];

export interface AddonSubtitles {
  tracks: AddonSubtitleListEntry[];
  queue: Record<string, AddonQueueState>;
  loaded: Record<string, boolean>;
  loading: string | null;
  /** Fetches and loads one entry as the user's choice. */
  select(entry: AddonSubtitleListEntry): Promise<void>;
}

/** The addon source and protocol names of a play request; null for anything but an addon title. */
export function addonRequestOf(request: VodRequest | null): (AddonPlayItem & { source: AddonSource }) | null {
  const source = request?.source_id;
  const item = request?.addonItem;
  if ((source !== 'stremio' && source !== 'nuvio') || item === undefined) return null;
  if (typeof item.type !== 'string' || item.type === '' || typeof item.id !== 'string' || item.id === '') return null;
  return { source, type: item.type, id: item.id, metaId: typeof item.metaId === 'string' ? item.metaId : '' };
}

const without = <T>(map: Record<string, T>, key: string) => Object.fromEntries(Object.entries(map).filter(([k]) => k !== key));

export function useAddonSubtitles(request: VodRequest | null, addonsOf: AddonsOf | undefined): AddonSubtitles {
  const item = addonRequestOf(request);
  const identity = item === null ? '' : `${item.source}|${item.type}|${item.id}`;
  const [tracks, setTracks] = useState<AddonSubtitleListEntry[]>([]);
  const [queue, setQueue] = useState<Record<string, AddonQueueState>>({});
  const [loaded, setLoaded] = useState<Record<string, boolean>>({});
  const [loading, setLoading] = useState<string | null>(null);
  // Answers for an earlier title are dropped: the identity they were asked for is gone.
  const current = useRef('');
  const metaId = useRef('');
  const paths = useRef(new Map<string, string>());
  const addons = useRef(addonsOf);
  addons.current = addonsOf;

  const load = useCallback(async (entry: AddonSubtitleListEntry, chosen: boolean) => {
    const asked = current.current;
    const label = addonSubtitleLabel(entry);
    setLoading(entry.trackKey);
    try {
      const file = await downloadAddonSubtitle(entry, metaId.current);
      if (current.current !== asked) return;
      const state = detectAddonQueue(file.text);
      if (state.queued) {
        log('addon:download', `queued on the addon's server: ${label} [${entry.langCode}]`);
        setQueue((known) => ({ ...known, [entry.trackKey]: state }));
        addToast(`${label}: ${addonQueueLabel(state, i18next.t.bind(i18next))}`, 'success');
        return;
      }
      setQueue((known) => without(known, entry.trackKey));
      const earlier = paths.current.get(entry.trackKey);
      if (earlier !== undefined) await Bridge.removeSubtitleFile(earlier).catch(() => undefined);
      // The user's choice is recorded as theirs; the automatic one only selects the track.
      if (chosen) await loadSubtitleFile(file.filePath, label, entry.langCode);
      else await Bridge.addSubtitleFile(file.filePath, 'select', label, entry.langCode);
      paths.current.set(entry.trackKey, file.filePath);
      setLoaded((known) => ({ ...known, [entry.trackKey]: true }));
    } catch (failure) {
      if (current.current !== asked) return;
      log('addon:download', `error: download failed for ${entry.url} — ${errorMessage(failure)}`);
      addToast(`${label}: ${i18next.t('subtitles:downloadFailed')}`, 'error');
    } finally {
      if (current.current === asked) setLoading(null);
    }
  }, []);

  useEffect(() => {
    current.current = identity;
    metaId.current = item?.metaId ?? '';
    paths.current = new Map();
    setTracks([]);
    setQueue({});
    setLoaded({});
    setLoading(null);
    const given = item !== null ? addons.current?.(item.source) ?? [] : [];
    if (item === null || given.length === 0) return;
    void fetchAddonSubtitles([...given], item.type, item.id).then((entries) => {
      if (current.current !== identity) return;
      const list = buildAddonSubtitleList(entries);
      setTracks(list);
      const wanted = String(useSettingsStore.getState().subtitleSettings?.defaultLanguage ?? 'en');
      // A subtitle the user chose for this title is kept; "off" asks for none.
      if (wanted === 'off' || getUserSubtitleIntent() !== null) return;
      const pick = pickAddonSubtitle(list, normalizeSubtitleLang(wanted));
      if (pick !== null) void load(pick, false);
    });
    // The identity names the title; a new request object for the same title asks nothing anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity, load]);

  const select = useCallback((entry: AddonSubtitleListEntry) => load(entry, true), [load]);
  return { tracks, queue, loaded, loading, select };
}
