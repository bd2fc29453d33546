// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chooseSubtitle, isClosedCaptionTrack, normalizeLangCode, subtitleTrackLanguage, type PlayerTrack } from './trackChoice';
import { POLL_MS, RESTORE_MS, TrackAutoSelect, type PreferredTracks, type TrackPlayer } from './autoSelect';

const sub = (id: number, extra: Partial<PlayerTrack> = {}): PlayerTrack => ({ id, type: 'sub', ...extra });
const audio = (id: number, extra: Partial<PlayerTrack> = {}): PlayerTrack => ({ id, type: 'audio', ...extra });

describe('track languages', () => {
  it.each([
    ['ger', 'de'], ['deu', 'de'], ['German', 'de'], ['EN', 'en'], ['fre', 'fr'], ['xx', 'xx'], ['Klingon', 'kl'],
  ])('%s is %s', (text, code) => expect(normalizeLangCode(text)).toBe(code));

  it.each<[string, PlayerTrack, string | null]>([
    ['a downloaded file names its language', sub(9, { external: true, 'external-filename': '/tmp/subs/opensubtitles__Some_Release__fr__123.srt' }), 'fr'],
    ['a Windows path of a download', sub(9, { external: true, 'external-filename': 'C:\\s\\subsource__x__y__es__z.srt' }), 'es'],
    ['the lang tag', sub(1, { lang: 'ger' }), 'de'],
    ['a title with a three-letter code', sub(1, { title: 'Track (spa)' }), 'es'],
    ['a title with a language name', sub(1, { title: 'Dutch full' }), 'nl'],
    ['a caption title', sub(1, { title: 'CC1' }), 'en'],
    ['nothing', sub(1), null],
  ])('%s', (_name, track, code) => expect(subtitleTrackLanguage(track)).toBe(code));

  it.each<[PlayerTrack, boolean]>([
    [sub(1, { title: 'CC1', lang: 'en' }), true],
    [sub(1, { title: 'English [CC]' }), true],
    [sub(1, { codec: 'eia_608' }), true],
    [sub(1, { title: 'English', codec: 'subrip' }), false],
  ])('closed captions %#', (track, captions) => expect(isClosedCaptionTrack(track)).toBe(captions));
});

describe('choosing a subtitle', () => {
  it.each<[string, PlayerTrack[], string, number | null]>([
    ['a forced track is the last resort', [sub(1, { lang: 'ger', title: 'German (Forced)' }), sub(2, { lang: 'ger', title: 'German' })], 'de', 2],
    ['only a forced track: that one', [sub(1, { lang: 'ger', title: 'German (Forced)' })], 'de', 1],
    ['embedded beats external', [sub(3, { lang: 'en', external: true }), sub(5, { lang: 'en' })], 'en', 5],
    ['the lower id wins', [sub(6, { lang: 'eng' }), sub(4, { lang: 'en' })], 'en', 4],
    ['captions never pass for English', [sub(1, { title: 'CC1', lang: 'en' }), sub(2, { lang: 'fr', default: true })], 'en', 2],
    ['no match: the default embedded track', [sub(1, { lang: 'it' }), sub(2, { lang: 'fr', default: true })], 'en', 2],
    ['no match and no default: none', [sub(1, { lang: 'it' }), sub(2, { lang: 'fr' })], 'en', null],
  ])('%s', (_name, tracks, language, id) => {
    const verdict = chooseSubtitle(tracks, language);
    expect('track' in verdict ? verdict.track.id : null).toBe(id);
  });
});

describe('the auto-select poll', () => {
  let tracks: PlayerTrack[];
  let intent: { trackId: number | null } | null;
  let languages: { subtitle: string; audio: string };
  let player: TrackPlayer & { setSubtitle: ReturnType<typeof vi.fn>; setAudio: ReturnType<typeof vi.fn>; getTrackList: ReturnType<typeof vi.fn> };

  beforeEach(() => {
    vi.useFakeTimers();
    tracks = [];
    intent = null;
    languages = { subtitle: 'en', audio: 'default' };
    player = {
      getTrackList: vi.fn(async () => tracks),
      setSubtitle: vi.fn(async () => undefined),
      setAudio: vi.fn(async () => undefined),
      applySubtitleStyle: vi.fn(async () => undefined),
      intent: () => intent,
      languages: () => languages,
    };
  });
  afterEach(() => vi.useRealTimers());

  it('switches subtitles off on each look and settles at the fifth when no track comes', async () => {
    languages.subtitle = 'off';
    const poll = new TrackAutoSelect(player);
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * 7);
    expect(player.setSubtitle.mock.calls).toEqual([[0], [0], [0], [0], [0]]);
  });

  it('gives up after 40 looks when nothing can be chosen', async () => {
    languages.audio = 'fr';
    tracks = [audio(1, { lang: 'en' })];
    const poll = new TrackAutoSelect(player);
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * 45);
    expect(player.getTrackList).toHaveBeenCalledTimes(40);
    expect(poll.polling).toBe(false);
    expect(player.setAudio).not.toHaveBeenCalled();
  });

  it('keeps the player audio track with "default" and picks the language otherwise', async () => {
    tracks = [audio(1, { lang: 'eng' }), audio(2, { lang: 'ger' }), audio(3, { lang: 'deu', default: true })];
    const poll = new TrackAutoSelect(player);
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(player.setAudio).not.toHaveBeenCalled();
    languages.audio = 'de';
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(player.setAudio.mock.calls).toEqual([[3]]);
  });

  it('never overrides the user and chooses again when late tracks arrive', async () => {
    intent = { trackId: 7 };
    tracks = [sub(1, { lang: 'en' })];
    const poll = new TrackAutoSelect(player);
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(player.setSubtitle).not.toHaveBeenCalled();

    intent = null;
    tracks = [sub(1, { lang: 'fr' })];
    poll.start();
    await vi.advanceTimersByTimeAsync(POLL_MS);
    tracks = [sub(1, { lang: 'fr' }), sub(2, { lang: 'en', external: true })];
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(player.setSubtitle.mock.calls.at(-1)).toEqual([2]);
  });

  it.each([
    ['reappears within ten looks', 9, [[4]]],
    ['never reappears', 11, []],
  ])('restores the user subtitle after a reload when it %s', async (_name, appearsAt, calls) => {
    intent = { trackId: 4 };
    let looks = 0;
    player.getTrackList.mockImplementation(async () => (++looks >= appearsAt ? [sub(4)] : []));
    const restoring = new TrackAutoSelect(player).restoreAfterReload();
    await vi.advanceTimersByTimeAsync(RESTORE_MS * 12);
    await restoring;
    expect(player.setSubtitle.mock.calls).toEqual(calls);
    expect(looks).toBe(Math.min(appearsAt, 10));
  });

  describe("an item's own tracks", () => {
    const EXTERNAL = { url: 'http://127.0.0.1:8096/Videos/a/Subtitles/9/Stream.srt?api_key=k', title: 'French', lang: 'fre' };
    let preferred: PreferredTracks | null;
    let addSubtitle: ReturnType<typeof vi.fn>;
    const video = { id: 1, type: 'video' };

    beforeEach(() => {
      preferred = null;
      languages = { subtitle: 'en', audio: 'de' };
      tracks = [video, audio(1, { lang: 'ger' }), audio(2, { lang: 'eng' }), sub(1, { lang: 'en' }), sub(2, { lang: 'fr' })];
      addSubtitle = vi.fn(async () => {
        tracks = [...tracks, sub(3, { lang: 'fr', external: true, 'external-filename': '/tmp/zelmo-sub-1.srt' })];
        return '/tmp/zelmo-sub-1.srt';
      });
      player.preferred = () => preferred;
      player.addSubtitle = addSubtitle;
    });

    it.each<[string, PreferredTracks, number[][], number[][]]>([
      ['win over the languages', { audio: 2, subtitle: 2 }, [[2]], [[2]]],
      ['turn subtitles off', { subtitle: 0 }, [[0]], [[1]]],
      ['not in the stream: the languages as before', { audio: 7, subtitle: 5 }, [[1]], [[1]]],
      ['none named: the languages as before', {}, [[1]], [[1]]],
    ])('%s', async (_name, choice, subtitleCalls, audioCalls) => {
      preferred = choice;
      new TrackAutoSelect(player).start();
      await vi.advanceTimersByTimeAsync(POLL_MS * 3);
      expect(player.setSubtitle.mock.calls).toEqual(subtitleCalls);
      expect(player.setAudio.mock.calls).toEqual(audioCalls);
    });

    it('are applied once: late tracks and the user choosing leave them be', async () => {
      preferred = { audio: 2, subtitle: 2 };
      new TrackAutoSelect(player).start();
      await vi.advanceTimersByTimeAsync(POLL_MS * 2);
      tracks = [...tracks, audio(3, { lang: 'ger' }), sub(3, { lang: 'en' })];
      await vi.advanceTimersByTimeAsync(POLL_MS * 3);
      expect(player.setSubtitle.mock.calls).toEqual([[2]]);
      expect(player.setAudio.mock.calls).toEqual([[2]]);
    });

    it("never override the user's own subtitle", async () => {
      intent = { trackId: 1 };
      preferred = { audio: 2, subtitle: 2 };
      new TrackAutoSelect(player).start();
      await vi.advanceTimersByTimeAsync(POLL_MS * 3);
      expect(player.setSubtitle).not.toHaveBeenCalled();
      expect(player.setAudio.mock.calls).toEqual([[2]]);
    });

    it('wait for the stream before loading a subtitle address, then select the loaded track', async () => {
      preferred = { subtitle: EXTERNAL };
      const loadedTracks = tracks;
      tracks = [];
      new TrackAutoSelect(player).start();
      await vi.advanceTimersByTimeAsync(POLL_MS * 2);
      expect(addSubtitle).not.toHaveBeenCalled();
      tracks = loadedTracks;
      await vi.advanceTimersByTimeAsync(POLL_MS * 4);
      expect(addSubtitle.mock.calls).toEqual([[EXTERNAL.url, 'French', 'fre']]);
      expect(player.setSubtitle.mock.calls).toEqual([[3]]);
    });

    it('choose by language when the subtitle address fails to load', async () => {
      preferred = { subtitle: EXTERNAL };
      addSubtitle.mockRejectedValue(new Error('download failed'));
      new TrackAutoSelect(player).start();
      await vi.advanceTimersByTimeAsync(POLL_MS * 3);
      expect(addSubtitle).toHaveBeenCalledTimes(1);
      expect(player.setSubtitle.mock.calls).toEqual([[1]]);
    });
  });
});
