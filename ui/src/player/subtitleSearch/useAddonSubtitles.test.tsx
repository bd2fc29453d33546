// The addon subtitles of a playing addon title, over fake addons on
// 127.0.0.1 and a small in-memory player: the list is asked only from addons
// with the subtitles resource, the default language loads by itself, a choice
// in the dialog loads and selects the file written under the subtitles
// folder, a translation queue's placeholder is never loaded, and a failed
// download says which subtitle failed.
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { writtenFiles as written } from '../../subtitles/__fixtures__/dataFolder';
import { useFakeAddons } from '../../addons/__fixtures__/fakeAddons';
import { addonSubtitleTrace } from '../../addons';
import type { InstalledAddon } from '../../addons/addonClient';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useToastStore } from '../../common/toastStore';
import { forgetSubtitleIntent, rememberSubtitleIntent } from '../subtitleProperties';
import type { VodRequest } from '../playbackItems';
import { SubtitleSearchModal } from './SubtitleSearchModal';
import { buildAddonSubtitleList } from './subtitleRules';
import { useAddonSubtitles, type AddonsOf } from './useAddonSubtitles';

vi.mock('../../bridge/fs', async () => (await import('../../subtitles/__fixtures__/dataFolder')).fakeFileService);

interface Track { id: number; type: string; external?: boolean; 'external-filename'?: string; lang?: string; title?: string; selected?: boolean }
const player = vi.hoisted(() => ({ tracks: [] as Track[], calls: [] as unknown[][], nextId: 10 }));
vi.mock('../Bridge', () => ({
  Bridge: {
    getTrackList: async () => player.tracks.map((track) => ({ ...track })),
    getProperty: async () => null,
    setProperty: async () => null,
    addSubtitleFile: async (path: string, flag: string, title: string, lang: string) => {
      player.calls.push(['add', path, flag, title, lang]);
      player.tracks = player.tracks.filter((track) => track['external-filename'] !== path).map((track) => ({ ...track, selected: false }));
      player.tracks.push({ id: player.nextId++, type: 'sub', external: true, 'external-filename': path, lang, title, selected: flag === 'select' });
    },
    removeSubtitleFile: async (path: string) => {
      player.calls.push(['remove', path]);
      player.tracks = player.tracks.filter((track) => track['external-filename'] !== path);
    },
    setSubtitleTrack: async (id: number, options?: { userInitiated?: boolean }) => {
      player.calls.push(['select', id, options?.userInitiated === true]);
      player.tracks = player.tracks.map((track) => ({ ...track, selected: track.id === id }));
    },
  },
}));

const srt = (line: string) => `1\n00:00:01,000 --> 00:00:04,000\n${line}\n`;
const QUEUED = '1\n00:00:00,000 --> 02:00:00,000\nYour process has been queued. Position: #4 (~ 3 minutes)\n';

const fake = useFakeAddons();
let addons: InstalledAddon[] = [];
const addonsOf: AddonsOf = (source) => (source === 'stremio' ? addons : []);
const movie: VodRequest = { url: 'http://127.0.0.1:9/film.mkv', title: 'The Matrix', source_id: 'stremio', addonItem: { type: 'movie', id: 'tt0133093', metaId: 'tt0133093' } };

beforeEach(() => {
  forgetSubtitleIntent();
  written.clear();
  player.tracks = [{ id: 1, type: 'sub', lang: 'eng', title: 'Director Notes' }];
  player.calls = [];
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, defaultLanguage: 'en', subsourceApiKey: '' } });
  addons = [fake.installed('cinema'), fake.installed('broken'), fake.installed('slow')];
  const file = (name: string) => `${fake.url('cinema')}/files/${name}`;
  fake.answers.set('cinema/subtitles/movie/tt0133093.json', {
    subtitles: [
      { id: 'info:1', url: file('info.srt'), lang: 'eng', label: 'Translate on demand' },
      { id: 'os-1', url: file('en.srt'), lang: 'eng', label: 'eng' },
      { id: 'os-2', url: file('fr.srt'), lang: 'fre' },
      { id: 'os-3', url: file('pt.srt'), lang: 'pob', label: 'Português (BR)' },
      { id: 'os-4', url: file('missing.srt'), lang: 'ger' },
    ],
  });
  fake.answers.set('cinema/files/en.srt', srt('Wake up, Neo.'));
  fake.answers.set('cinema/files/fr.srt', srt('Réveille-toi, Neo.'));
  fake.answers.set('cinema/files/pt.srt', QUEUED);
});
afterEach(cleanup);

const added = () => player.calls.filter((call) => call[0] === 'add');
const toasts = () => useToastStore.getState().toasts.map((toast) => toast.message);

describe('the addon subtitles of an addon title', () => {
  it('asks the addons with the subtitles resource and loads the default language by itself', async () => {
    const hook = renderHook(() => useAddonSubtitles(movie, addonsOf));
    await waitFor(() => expect(added()).toHaveLength(1));
    expect(hook.result.current.tracks.map((entry) => entry.langCode)).toEqual(['en', 'fr', 'pt', 'de']);
    // The placeholder entry gives way to the real English subtitle.
    const english = hook.result.current.tracks[0];
    expect(english).toMatchObject({ id: 'os-1', origin: 'Cinema', generic: false, totalInLanguage: 1 });
    const path = `/data/app/subtitles/stremio__Cinema__English__tt0133093__eng__${english.trackKey}.srt`;
    expect(added()[0]).toEqual(['add', path, 'select', 'English', 'en']);
    expect(written.get(path)).toContain('Wake up, Neo.');
    await waitFor(() => expect(hook.result.current.loaded).toEqual({ [english.trackKey]: true }));
    // Only the addons that offer subtitles were asked; a failing one leaves the others' list.
    const asked = fake.paths().filter((path) => path.includes('/subtitles/'));
    expect(asked.sort()).toEqual(['/broken/subtitles/movie/tt0133093.json', '/cinema/subtitles/movie/tt0133093.json']);
    expect(addonSubtitleTrace.some((entry) => entry.msg.startsWith('Broken subtitles request failed'))).toBe(true);
  });

  it('loads nothing by itself when the user chose a subtitle, or the default language is off', async () => {
    rememberSubtitleIntent(1);
    const hook = renderHook(() => useAddonSubtitles(movie, addonsOf));
    await waitFor(() => expect(hook.result.current.tracks).toHaveLength(4));
    forgetSubtitleIntent();
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, defaultLanguage: 'off' } });
    const other = renderHook(() => useAddonSubtitles({ ...movie, addonItem: { type: 'movie', id: 'tt0133093', metaId: 'x' }, source_id: 'stremio', url: 'http://127.0.0.1:9/b.mkv' }, addonsOf));
    await waitFor(() => expect(other.result.current.tracks).toHaveLength(4));
    expect(added()).toEqual([]);
  });

  it('asks nothing for a title that is not an addon title, or without addons', async () => {
    renderHook(() => useAddonSubtitles({ url: 'http://127.0.0.1:9/a.mkv', source_id: 'src', addonItem: movie.addonItem }, addonsOf));
    renderHook(() => useAddonSubtitles({ ...movie, source_id: 'nuvio' }, addonsOf));
    renderHook(() => useAddonSubtitles(movie, undefined));
    await new Promise((done) => setTimeout(done, 50));
    expect(fake.received).toEqual([]);
  });

  it('shows a queued translation with its place instead of loading it, and tells a failed download by name', async () => {
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, defaultLanguage: 'off' } });
    const hook = renderHook(() => useAddonSubtitles(movie, addonsOf));
    await waitFor(() => expect(hook.result.current.tracks).toHaveLength(4));
    const [, , portuguese, german] = hook.result.current.tracks;
    await act(() => hook.result.current.select(portuguese));
    expect(hook.result.current.queue[portuguese.trackKey]).toEqual({ queued: true, full: false, position: 4, eta: '~ 3 minutes' });
    expect(hook.result.current.loaded).toEqual({});
    expect(toasts()).toContain('Português (BR): Queued #4 (Translating… ~ 3 minutes)');
    await act(() => hook.result.current.select(german));
    expect(toasts()).toContain('German: Download failed');
    expect(addonSubtitleTrace.some((entry) => entry.area === 'addon:download' && entry.msg.includes(`download failed for ${german.url}`))).toBe(true);
    expect(added()).toEqual([]);
    expect(hook.result.current.loading).toBeNull();
    // Once the addon has translated it, checking again loads it and clears the queue mark.
    fake.answers.set('cinema/files/pt.srt', srt('Acorda, Neo.'));
    await act(() => hook.result.current.select(portuguese));
    expect(hook.result.current.queue).toEqual({});
    expect(hook.result.current.loaded).toEqual({ [portuguese.trackKey]: true });
  });
});

function PlayingAddonTitle() {
  const subtitles = useAddonSubtitles(movie, addonsOf);
  return (
    <SubtitleSearchModal
      isOpen
      onClose={() => undefined}
      title="The Matrix"
      addonSubtitleTracks={subtitles.tracks}
      addonSubtitleQueue={subtitles.queue}
      addonSubtitleLoaded={subtitles.loaded}
      addonSubtitleLoading={subtitles.loading}
      onAddonSubtitleSelect={subtitles.select}
    />
  );
}

describe('the addon column of the subtitle dialog', () => {
  it('lists the addon entries, and a click loads one as the selected track, replacing its earlier copy', async () => {
    // Nothing loads by itself here, so the dialog lists every language's entries.
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, defaultLanguage: 'off' } });
    render(<PlayingAddonTitle />);
    const loaded = screen.getByRole('region', { name: 'Loaded Subtitles' });
    await within(loaded).findByText('From add-ons (4)');
    const frenchUrl = `${fake.url('cinema')}/files/fr.srt`;
    const french = within(loaded).getByTitle(frenchUrl);
    expect(french.textContent).toBe('FrenchCinema · FR');
    fireEvent.click(french);
    await waitFor(() => expect(added()).toHaveLength(1));
    const path = String(added()[0][1]);
    expect(path).toMatch(/^\/data\/app\/subtitles\/stremio__Cinema__French__tt0133093__fre__[0-9a-f]{8}\.srt$/);
    // The user's choice is selected as theirs, and the dialog lists it as the selected loaded track.
    await waitFor(() => expect(player.calls).toContainEqual(['select', player.tracks.find((t) => t['external-filename'] === path)?.id, true]));
    await within(loaded).findByRole('button', { name: /French.*Cinema · FR/, pressed: true });
    expect(within(loaded).getByTitle(frenchUrl).className).toContain('active');
    expect(addonSubtitleTrace.some((entry) => entry.area === 'click' && entry.msg === `French [fr] from Cinema — ${frenchUrl}`)).toBe(true);
    expect(addonSubtitleTrace.some((entry) => entry.area === 'ui' && entry.msg === 'modal open: 4 add-on track(s) — en=1, fr=1, pt=1, de=1; add-on-only languages=[fr,pt,de]')).toBe(true);
    // Loading it again takes the earlier copy out of the player first.
    fireEvent.click(within(loaded).getByTitle(frenchUrl));
    await waitFor(() => expect(player.calls.filter((call) => call[0] === 'remove')).toEqual([['remove', path]]));
    await waitFor(() => expect(added()).toHaveLength(2));
  });

  it('says how many of a language it shows when the language was capped', async () => {
    const entries = Array.from({ length: 20 }, (_, i) => ({ url: i < 3 ? `https://a.example/subtitle/info/${i}.srt` : `https://a.example/${i}.srt`, lang: 'eng', addonName: 'Subs' }));
    render(<SubtitleSearchModal isOpen onClose={() => undefined} title="The Matrix" addonSubtitleTracks={buildAddonSubtitleList(entries)} />);
    const loaded = screen.getByRole('region', { name: 'Loaded Subtitles' });
    await within(loaded).findByText('From add-ons (15)');
    within(loaded).getByText('Showing 15 of 17');
  });
});
