// @vitest-environment node
// Matching a press to a binding, the badges' labels and the back-button rule.
import { describe, expect, it } from 'vitest';
import { bindingLabel, bindingMatches, effectiveBinding, isMouseBackNavigationButton, userBindings } from './shortcuts';

describe('bindingMatches', () => {
  it.each([
    ['the physical F key of a non-Latin layout', 'f', 'а', 'KeyF', true],
    ['a letter in upper case', 'f', 'F', 'KeyF', true],
    ['another letter with the F code missing', 'f', 'g', 'KeyG', false],
    ['the number pad 1', '1', 'End', 'Numpad1', true],
    ['the digit row 1', '1', '!', 'Digit1', true],
    ['a digit of another key', '1', '2', 'Digit2', false],
    ['the slash key', '/', '-', 'Slash', true],
    ['the number pad divide', '/', 'Divide', 'NumpadDivide', true],
    ['the comma key on another layout', ',', 'б', 'Comma', true],
    ['the space bar', ' ', 'Unidentified', 'Space', true],
    ['Ctrl+S (the key value is still "s")', 's', 's', 'KeyS', true],
    ['a named key', 'ArrowUp', 'ArrowUp', 'ArrowUp', true],
    ['a named key is not a letter', 'Escape', 'e', 'KeyE', false],
    ['a mouse button has no code', 'MouseBack', 'MouseBack', '', true],
    ['an empty binding matches nothing', '', '', '', false],
  ])('%s', (_name, binding, key, code, expected) => {
    expect(bindingMatches(binding, key, code)).toBe(expected);
  });
});

describe('bindingLabel', () => {
  it.each([
    [' ', 'Space'],
    ['MouseBack', 'Mouse Back (X1)'],
    ['MouseForward', 'Mouse Forward (X2)'],
    ['ArrowUp', '↑'],
    ['ArrowDown', '↓'],
    ['ArrowLeft', '←'],
    ['ArrowRight', '→'],
    ['Escape', 'Esc'],
    ['Control', 'Ctrl'],
    ['Meta', 'Cmd'],
    ['Enter', 'Enter'],
    ['g', 'G'],
    [',', ','],
    ['F5', 'F5'],
    ['', ''],
  ])('%j is shown as %j', (binding, label) => {
    expect(bindingLabel(binding)).toBe(label);
  });
});

describe('bindings', () => {
  it('takes only texts from the stored setting, and an empty one falls back to the default', () => {
    const user = userBindings({ toggleGuide: 'h', toggleMute: '', junk: 3 });
    expect(user).toEqual({ toggleGuide: 'h', toggleMute: '' });
    expect(effectiveBinding('toggleGuide', user)).toBe('h');
    expect(effectiveBinding('toggleMute', user)).toBe('m');
    expect(userBindings(['h'])).toEqual({});
  });

  it.each([
    ['the default back button', {}, 3, true],
    ['the forward button is not back', {}, 4, false],
    ['the back button bound to DVR too', { toggleDvr: 'MouseBack' }, 3, false],
    ['back moved to the forward button', { mouseBackNavigation: 'MouseForward' }, 4, true],
    ['a left click', {}, 0, false],
  ])('mouse back navigation: %s', (_name, user, button, expected) => {
    expect(isMouseBackNavigationButton(user, button)).toBe(expected);
  });
});
