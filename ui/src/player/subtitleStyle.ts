// The user's subtitle style and audio device, applied after every start of a
// stream; each write's failure is ignored, as a stream plays without them.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { Bridge } from './Bridge';

const quietly = (write: () => Promise<unknown>) => write().catch(() => undefined);

export async function applySubtitleStyle(): Promise<void> {
  const s = useSettingsStore.getState().subtitleSettings;
  if (s === undefined || s === null) return;
  await quietly(() => Bridge.setSubtitleSize(s.defaultSize || 35));
  await quietly(() => Bridge.setSubAssOverride(s.subAssOverride));
  await quietly(() => Bridge.setProperty('sub-ass-scale-with-window', true));
  await quietly(() => Bridge.setSubtitleAlign(s.subAlign || 'center'));
  if (s.subColor) await quietly(() => Bridge.setSubtitleColor(s.subColor));
  if (s.subBackgroundEnabled && s.subBackgroundColor) {
    await quietly(() => Bridge.setSubtitleBackColor(s.subBackgroundColor, s.subBackgroundOpacity ?? 80));
    await quietly(() => Bridge.setSubtitleBorderStyle('background-box'));
  } else if (s.subBackgroundEnabled === false) {
    await quietly(() => Bridge.setSubtitleBackColor(s.subBackgroundColor || '#000000', 0));
    await quietly(() => Bridge.setSubtitleBorderStyle('outline-and-shadow'));
  }
  if (s.subOutlineColor) await quietly(() => Bridge.setSubtitleBorderColor(s.subOutlineColor));
  if (s.subDelay) await quietly(() => Bridge.setSubtitleDelay(s.subDelay));
  if (typeof s.subVerticalOffset === 'number') {
    await quietly(() => Bridge.setSubtitlePos(Math.min(100, Math.max(0, s.subVerticalOffset))));
  }
  if (s.audioDevice) await quietly(() => Bridge.setProperty('audio-device', s.audioDevice));
}
