// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { keyLabel, keyMappingName } from './keyboard';

describe('key names', () => {
  it.each([
    ['ArrowUp', '↑'],
    ['NumpadEnter', 'Enter'],
    ['Escape', 'Esc'],
    ['ControlLeft', 'Ctrl'],
    ['MetaRight', 'Win'],
    ['ShiftLeft', 'Shift'],
    ['KeyQ', 'Q'],
    ['Digit7', '7'],
    ['Numpad3', 'Num 3'],
    ['F11', 'F11'],
    ['MediaPlayPause', 'PlayPause'],
    ['IntlBackslash', 'IntlBackslash'],
  ])('%s is shown as %s', (code, label) => {
    expect(keyLabel(code)).toBe(label);
  });

  it.each([
    [{ key: 'Control', code: 'ControlLeft' }, 'Control'],
    [{ key: 'q', code: 'KeyQ' }, 'KeyQ'],
    [{ key: 'Unidentified', code: '' }, 'Unidentified'],
  ])('%o is mapped by %s', (event, name) => {
    expect(keyMappingName(event)).toBe(name);
  });
});
