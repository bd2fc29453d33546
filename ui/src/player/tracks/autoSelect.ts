// Applies the track rules while a stream starts: the player reads a stream's
// tracks over several seconds (late subtitle tracks of HLS, external files
// added after the start), so the choice is polled every 500 ms until both
// subtitle and audio are chosen, and never overrides the user's own subtitle
// choice. After a reload the user's subtitle track is looked for again. An
// item may name its own tracks (a media server remembers what the user chose
// there): that choice is applied once and wins over the languages, but not
// over the user's choice in the player.
import { logInfo, logWarn } from '../../common/logger';
import { chooseAudio, chooseSubtitle, type PlayerTrack } from './trackChoice';

export const POLL_MS = 500;
/** Before this many looks a changed subtitle count may still undo a settled choice. */
const SETTLE_ATTEMPTS = 15;
const MAX_ATTEMPTS = 40;
const OFF_SETTLE_ATTEMPTS = 5;
export const RESTORE_LOOKS = 10;
export const RESTORE_MS = 100;

export interface TrackPlayer {
  getTrackList(): Promise<PlayerTrack[]>;
  setSubtitle(id: number): Promise<unknown>;
  setAudio(id: number): Promise<unknown>;
  /** The style of the settings written again when no subtitle track is chosen. */
  applySubtitleStyle(): Promise<unknown>;
  /** The user's subtitle choice: null when none, `trackId` null for a cycle. */
  intent(): { trackId: number | null } | null;
  /** The user's languages: `defaultLanguage` and `defaultAudioLanguage`. */
  languages(): { subtitle: string; audio: string };
  /** The playing item's own choice: absent or null for items that name none. */
  preferred?(): PreferredTracks | null;
  /** Loads a subtitle from an address into the player without selecting it; may answer the loaded file's name. */
  addSubtitle?(url: string, title: string, lang: string): Promise<unknown>;
}

/** Player track ids (subtitle 0 = off), or a subtitle to load from an address. */
export interface PreferredTracks {
  audio?: number;
  subtitle?: number | { url: string; title: string; lang: string };
}

/** Whether the item's own choice of a kind is still to apply, was applied, or gave way to the languages. */
type PreferredState = 'pending' | 'applied' | 'dropped';

export class TrackAutoSelect {
  private subtitleChosen = false;
  private subtitleSettled = false;
  private audioChosen = false;
  private attempts = 0;
  private subtitleCount = -1;
  private audioCount = -1;
  private timer: ReturnType<typeof setInterval> | null = null;
  private restoring = 0;
  private loaded = false;
  private preferredSubtitle: PreferredState = 'pending';
  private preferredAudio: PreferredState = 'pending';

  constructor(private readonly player: TrackPlayer) {}

  /** A new stream: everything chosen before is forgotten and the poll starts. */
  start(): void {
    this.stop();
    this.subtitleChosen = false;
    this.subtitleSettled = false;
    this.audioChosen = false;
    this.attempts = 0;
    this.subtitleCount = -1;
    this.audioCount = -1;
    this.loaded = false;
    this.preferredSubtitle = this.preferredAudio = 'pending';
    this.timer = setInterval(() => void this.poll(), POLL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.restoring++;
  }

  get polling(): boolean {
    return this.timer !== null;
  }

  async autoSelectSubtitle(tracks: readonly PlayerTrack[]): Promise<void> {
    if (this.player.intent() !== null) {
      this.subtitleChosen = this.subtitleSettled = true;
      return;
    }
    const wanted = this.wanted('subtitle');
    if (wanted !== undefined && wanted !== 0) {
      const state = await this.applyPreferredSubtitle(wanted, tracks);
      if (state === 'pending') return;
      if (state === 'applied') {
        this.subtitleChosen = this.subtitleSettled = true;
        return;
      }
    }
    const language = wanted === 0 ? 'off' : this.player.languages().subtitle || 'en';
    const verdict = chooseSubtitle(tracks, language);
    switch (verdict.kind) {
      case 'off':
        logInfo(`[Playback] Subtitle language set to off. Disabling subtitles. (found ${tracks.length} tracks, attempt ${this.attempts})`);
        await this.player.setSubtitle(0);
        if (tracks.length > 0 || this.attempts >= OFF_SETTLE_ATTEMPTS) this.subtitleChosen = this.subtitleSettled = true;
        return;
      case 'language': {
        const { track, code } = verdict;
        logInfo(
          `[Playback] Auto-selecting subtitle track: ${track.id} language: ${code} external: ${track.external === true} title: ${track.title ?? ''}`,
        );
        await this.player.setSubtitle(track.id);
        break;
      }
      case 'fallback':
        logInfo(
          `[Playback] No ${verdict.code} match (${tracks.length} tracks); falling back to embedded subtitle track: ${verdict.track.id} title: ${verdict.track.title ?? ''}`,
        );
        await this.player.setSubtitle(verdict.track.id);
        break;
      case 'none':
        await this.player.applySubtitleStyle();
        break;
      case 'wait':
        return;
    }
    this.subtitleChosen = this.subtitleSettled = true;
  }

  async autoSelectAudio(tracks: readonly PlayerTrack[]): Promise<void> {
    const wanted = this.wanted('audio');
    if (this.preferredAudio === 'applied') {
      this.audioChosen = true;
      return;
    }
    if (wanted !== undefined) {
      if (!this.loaded && tracks.length === 0) return;
      if (tracks.some((track) => track.id === wanted)) {
        logInfo(`[Playback] Selecting the item's own audio track: ${wanted}`);
        await this.player.setAudio(wanted);
        this.preferredAudio = 'applied';
        this.audioChosen = true;
        return;
      }
      logInfo(`[Playback] The item's audio track ${wanted} is not in the stream; choosing by language`);
      this.preferredAudio = 'dropped';
    }
    const language = this.player.languages().audio || 'default';
    if (language === 'default') {
      logInfo('[Playback] Audio language set to default. Keeping player default audio track.');
      this.audioChosen = true;
      return;
    }
    const track = chooseAudio(tracks, language);
    if (track === null) return;
    logInfo(`[Playback] Auto-selecting audio track: ${track.id} language: ${track.lang ?? ''}`);
    await this.player.setAudio(track.id);
    this.audioChosen = true;
  }

  private async poll(): Promise<void> {
    this.attempts++;
    try {
      const tracks = await this.player.getTrackList();
      const subs = tracks.filter((track) => track.type === 'sub');
      const audio = tracks.filter((track) => track.type === 'audio');
      this.loaded = tracks.length > 0;
      if (this.player.intent() !== null) {
        this.subtitleChosen = this.subtitleSettled = true;
      } else if (this.subtitleCount >= 0 && subs.length !== this.subtitleCount) {
        const reset = !this.subtitleSettled || this.attempts < SETTLE_ATTEMPTS;
        logInfo(
          reset
            ? `[Playback] Subtitle track count changed from ${this.subtitleCount} to ${subs.length}. Resetting auto-select state.`
            : `[Playback] Subtitle track count changed from ${this.subtitleCount} to ${subs.length}; keeping the current subtitle selection.`,
        );
        if (reset) this.subtitleChosen = this.subtitleSettled = false;
      }
      this.subtitleCount = subs.length;
      if (this.audioCount >= 0 && audio.length !== this.audioCount) {
        logInfo(`[Playback] Audio track count changed from ${this.audioCount} to ${audio.length}. Resetting auto-select state.`);
        this.audioChosen = false;
      }
      this.audioCount = audio.length;
      if (!this.subtitleChosen) await this.autoSelectSubtitle(subs);
      if (!this.audioChosen) await this.autoSelectAudio(audio);
    } catch (error) {
      logWarn('[Playback] Error during auto-selection polling:', String(error));
    }
    if ((this.subtitleChosen && this.audioChosen && this.attempts >= SETTLE_ATTEMPTS) || this.attempts >= MAX_ATTEMPTS) {
      if (this.timer !== null) clearInterval(this.timer);
      this.timer = null;
    }
  }

  /** The item's own choice of a kind while it is still to apply (or was applied); undefined once it gave way. */
  private wanted<K extends keyof PreferredTracks>(kind: K): PreferredTracks[K] {
    if ((kind === 'subtitle' ? this.preferredSubtitle : this.preferredAudio) === 'dropped') return undefined;
    return this.player.preferred?.()?.[kind];
  }

  /** The item's subtitle: an embedded track once the player lists it, or an address loaded, then selected. */
  private async applyPreferredSubtitle(wanted: NonNullable<PreferredTracks['subtitle']>, tracks: readonly PlayerTrack[]): Promise<PreferredState> {
    if (this.preferredSubtitle === 'applied') return 'applied';
    if (!this.loaded && tracks.length === 0) return 'pending';
    let id: number | undefined;
    if (typeof wanted === 'number') {
      id = tracks.some((track) => track.id === wanted) ? wanted : undefined;
    } else if (this.player.addSubtitle !== undefined) {
      id = await this.addSubtitle(wanted, tracks);
    }
    if (id === undefined) {
      logInfo("[Playback] The item's subtitle track is not in the stream; choosing by language");
      return (this.preferredSubtitle = 'dropped');
    }
    logInfo(`[Playback] Selecting the item's own subtitle track: ${id}`);
    await this.player.setSubtitle(id);
    return (this.preferredSubtitle = 'applied');
  }

  private async addSubtitle(wanted: { url: string; title: string; lang: string }, before: readonly PlayerTrack[]): Promise<number | undefined> {
    try {
      // The desktop may keep a downloaded copy and answer with its path.
      const path = await this.player.addSubtitle?.(wanted.url, wanted.title, wanted.lang);
      const names = new Set([wanted.url, typeof path === 'string' ? path : wanted.url]);
      const known = new Set(before.map((track) => track.id));
      const subs = (await this.player.getTrackList()).filter((track) => track.type === 'sub');
      const added =
        subs.find((track) => names.has(track['external-filename'] ?? '')) ??
        subs.filter((track) => track.external === true && !known.has(track.id)).at(-1);
      return added?.id;
    } catch (error) {
      logWarn('[Playback] Loading the subtitle of the item failed:', String(error));
      return undefined;
    }
  }

  /** After a reload: the user's subtitle track selected again once the player lists it. */
  async restoreAfterReload(): Promise<void> {
    const wanted = this.player.intent()?.trackId ?? null;
    if (wanted === null || wanted <= 0) return;
    const mine = ++this.restoring;
    for (let look = 1; look <= RESTORE_LOOKS; look++) {
      if (mine !== this.restoring || this.player.intent()?.trackId !== wanted) return;
      const tracks = await this.player.getTrackList().catch(() => [] as PlayerTrack[]);
      if (tracks.some((track) => track.type === 'sub' && track.id === wanted)) {
        logInfo(`[Subtitle] Restoring track ${wanted} after a stream reload`);
        await this.player.setSubtitle(wanted);
        return;
      }
      if (look < RESTORE_LOOKS) await new Promise((done) => setTimeout(done, RESTORE_MS));
    }
    logInfo(`[Subtitle] Track ${wanted} is not present after the reload; leaving subtitles as mpv loaded them`);
  }
}
