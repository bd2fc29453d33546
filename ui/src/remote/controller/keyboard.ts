// The keyboard controller: mapped keys act as pad buttons. It listens in the
// capture phase so a mapped key reaches it before any screen's own handler.
import { useEffect } from 'react';
import { debouncedAction, dispatchControllerAction } from './actions';
import { chordAction, mappedAction, resolvePress, trackModifier } from './resolve';
import { controllerSettings, inputAllowed, isKeyCapture, notifyButton } from './state';

const MODIFIER_KEYS: Record<string, string> = { Control: 'Control', Shift: 'Shift', Alt: 'Alt', Meta: 'Meta' };

export function keyMappingName(event: Pick<KeyboardEvent, 'key' | 'code'>): string {
  return MODIFIER_KEYS[event.key] ?? (event.code || event.key);
}

const ARROWS: Record<string, string> = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };
const MODIFIER_LABELS: Record<string, string> = { Control: 'Ctrl', Shift: 'Shift', Alt: 'Alt', Meta: 'Win' };

export function keyLabel(code: string): string {
  if (ARROWS[code]) return ARROWS[code];
  if (code === 'Enter' || code === 'NumpadEnter') return 'Enter';
  if (code === 'Escape') return 'Esc';
  if (code === 'Backspace' || code === 'Space' || code === 'Tab') return code;
  const modifier = MODIFIER_LABELS[code.replace(/(Left|Right)$/, '')];
  if (modifier) return modifier;
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit(\d)$/.exec(code);
  if (match) return match[1];
  match = /^Numpad(\d)$/.exec(code);
  if (match) return `Num ${match[1]}`;
  if (code.startsWith('Media')) return code.slice('Media'.length);
  return code;
}

const TYPING_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'Tab', 'Home', 'End']);

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.matches('input, textarea, select') || target.isContentEditable;
}

export function handleKeyDown(event: KeyboardEvent): void {
  if (isKeyCapture()) return;
  const settings = controllerSettings();
  const map = settings.keyboardControllerMappings;
  const button = map[keyMappingName(event)] ?? map[event.code] ?? map[event.key];
  if (button === undefined || !inputAllowed('keyboard', settings)) return;
  // Typing stays typing: letters, Enter and the editing keys keep their meaning in a field.
  if (isTextField(event.target) && (event.isComposing || event.key.length === 1 || TYPING_KEYS.has(event.key))) return;
  event.preventDefault();
  event.stopPropagation();
  event.stopImmediatePropagation();
  if (event.repeat) {
    if (chordAction(button, settings) !== undefined) resolvePress(button, settings);
    else dispatchControllerAction(mappedAction(button, settings));
    return;
  }
  notifyButton({ action: button, rawLabel: `${keyLabel(event.code)} → ${button}`, deviceName: 'Keyboard' });
  trackModifier(button, true);
  debouncedAction(chordAction(button, settings) ?? mappedAction(button, settings));
}

export function handleKeyUp(event: KeyboardEvent): void {
  if (isKeyCapture()) return;
  const settings = controllerSettings();
  const map = settings.keyboardControllerMappings;
  const button = map[keyMappingName(event)] ?? map[event.code] ?? map[event.key];
  if (button !== undefined) trackModifier(button, false);
}

export function startKeyboardController(target: Window = window): () => void {
  target.addEventListener('keydown', handleKeyDown, true);
  target.addEventListener('keyup', handleKeyUp, true);
  return () => {
    target.removeEventListener('keydown', handleKeyDown, true);
    target.removeEventListener('keyup', handleKeyUp, true);
  };
}

export function useKeyboardController(): void {
  useEffect(() => startKeyboardController(), []);
}
