// Applies the track rules while a stream starts: the player reads a stream's
// tracks over several seconds (late subtitle tracks of HLS, external files
// added after the start), so the choice is polled every 500 ms until both
// subtitle and audio are chosen, and never overrides the user's own subtitle
// choice. After a reload the user's subtitle track is looked for again.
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
}

export class TrackAutoSelect {
  private subtitleChosen = false;
  private subtitleSettled = false;
  private audioChosen = false;
  private attempts = 0;
  private subtitleCount = -1;
  private audioCount = -1;
  private timer: ReturnType<typeof setInterval> | null = null;
  private restoring = 0;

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
    const language = this.player.languages().subtitle || 'en';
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
