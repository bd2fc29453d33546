// The subtitle choice and the subtitle style of the settings as player
// property writes, and the user's last subtitle choice, which the automatic
// subtitle selection respects.
import { setPropertyQuietly } from '../bridge/windowObjects/desktopCommands';
import { settings, type SubtitleStyle } from '../bridge/windowObjects/settingsAccess';

const BASE_SUBTITLE_SIZE = 35;

export type SubAssOverride = 'no' | 'scale' | 'force' | 'strip';

export function resolveSubAssOverride(value: unknown): SubAssOverride {
  return value === 'no' || value === 'scale' || value === 'force' ? value : 'strip';
}

/** The user's last subtitle choice, read by the player's automatic subtitle selection. */
export interface SubtitleIntent {
  trackId: number | null;
  at: number;
}
let subtitleIntent: SubtitleIntent | null = null;

export function getUserSubtitleIntent(): SubtitleIntent | null {
  return subtitleIntent;
}

/** A colour "#rrggbb" as the player's slash-joined fractions with the given alpha. */
export function subtitleColorFractions(hex: string, alpha: number): string {
  const digits = hex.replace(/^#/, '');
  const channel = (at: number) => parseInt(digits.slice(at, at + 2), 16) / 255;
  return [channel(0), channel(2), channel(4), alpha].map((n) => String(n)).join('/');
}

function subtitleSettings(): SubtitleStyle {
  return settings().subtitleStyle();
}

function subtitleScale(size: number, mode: SubAssOverride): number {
  return mode === 'scale' ? Math.min(3, Math.max(0.2, size / BASE_SUBTITLE_SIZE)) : 1;
}

function alignment(value: unknown): string {
  return value === 'left' || value === 'right' ? value : 'center';
}

export async function applySubtitleStyle(): Promise<void> {
  const s = subtitleSettings();
  const size = s.defaultSize || BASE_SUBTITLE_SIZE;
  const mode = resolveSubAssOverride(s.subAssOverride);
  await setPropertyQuietly('sub-font-size', size);
  await setPropertyQuietly('sub-scale', subtitleScale(size, mode));
  await setPropertyQuietly('sub-ass-override', mode);
  await setPropertyQuietly('sub-ass-scale-with-window', true);
  if (s.subColor) await setPropertyQuietly('sub-color', s.subColor);
  if (s.subBackgroundEnabled === true && s.subBackgroundColor) {
    await setPropertyQuietly(
      'sub-back-color',
      subtitleColorFractions(s.subBackgroundColor, (s.subBackgroundOpacity ?? 80) / 100),
    );
    await setPropertyQuietly('sub-border-style', 'background-box');
  } else if (s.subBackgroundEnabled === false) {
    await setPropertyQuietly('sub-back-color', subtitleColorFractions(s.subBackgroundColor || '#000000', 0));
    await setPropertyQuietly('sub-border-style', 'outline-and-shadow');
  }
  if (s.subOutlineColor) await setPropertyQuietly('sub-border-color', s.subOutlineColor);
  if (s.subVerticalOffset !== undefined) {
    await setPropertyQuietly('sub-pos', Math.min(100, Math.max(0, s.subVerticalOffset)));
  }
  await setPropertyQuietly('sub-align-x', alignment(s.subAlign));
}

export function rememberSubtitleIntent(trackId: number | null): void {
  subtitleIntent = { trackId, at: Date.now() };
}

/** A new stream: the user's choice of the stream before says nothing about its tracks. */
export function forgetSubtitleIntent(): void {
  subtitleIntent = null;
}

export function subtitleMode(): SubAssOverride {
  return resolveSubAssOverride(subtitleSettings().subAssOverride);
}

export { alignment, BASE_SUBTITLE_SIZE, subtitleScale };
