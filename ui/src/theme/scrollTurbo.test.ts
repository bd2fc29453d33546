import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { installScrollTurbo, SCROLL_TURBO_CLASS } from './scrollTurbo';

const atStart = useSettingsStore.getState();
const turbo = () => document.documentElement.classList.contains(SCROLL_TURBO_CLASS);
let uninstall = () => undefined as void;

function scrollSomething(): void {
  const list = document.createElement('div');
  document.body.appendChild(list);
  list.dispatchEvent(new Event('scroll'));
  list.remove();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] });
  uninstall = installScrollTurbo();
});

afterEach(() => {
  uninstall();
  vi.useRealTimers();
  useSettingsStore.setState(atStart, true);
});

it('marks the root from the next frame until 120 ms after the last scroll', () => {
  useSettingsStore.setState({ reduceEffectsWhileScrolling: true });
  scrollSomething();
  expect(turbo()).toBe(false);
  vi.advanceTimersToNextFrame();
  expect(turbo()).toBe(true);

  vi.advanceTimersByTime(100);
  scrollSomething();
  vi.advanceTimersByTime(100);
  expect(turbo()).toBe(true);
  vi.advanceTimersByTime(20);
  expect(turbo()).toBe(false);
});

it('does nothing while the setting is off and drops the class when it is switched off', () => {
  scrollSomething();
  vi.advanceTimersToNextFrame();
  expect(turbo()).toBe(false);

  useSettingsStore.setState({ reduceEffectsWhileScrolling: true });
  scrollSomething();
  vi.advanceTimersToNextFrame();
  expect(turbo()).toBe(true);
  useSettingsStore.setState({ reduceEffectsWhileScrolling: false });
  expect(turbo()).toBe(false);
});
