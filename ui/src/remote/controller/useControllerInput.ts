// The controllers' side of the page for the shell's lifetime: the desktop's
// pad events, the browser poller, the list of connected pads and the window
// focus that decides whether presses act in the background.
import { useEffect } from 'react';
import { invoke, listenAll } from '../../bridge';
import { handleNativeButton, handleNativeStick, type GamepadButtonEvent, type GamepadStickEvent } from './native';
import { createPoller, type ConnectedPad, type PadLike } from './poller';
import { clearModifiers, stopAllHolds } from './resolve';
import { controllerSettings, setWindowFocused } from './state';

let connected: ConnectedPad[] = [];
let nativeListed = false;
const connectedListeners = new Set<(pads: ConnectedPad[]) => void>();

export const connectedControllers = (): ConnectedPad[] => connected;
export function onConnectedControllers(callback: (pads: ConnectedPad[]) => void): () => void {
  connectedListeners.add(callback);
  return () => connectedListeners.delete(callback);
}
function setConnected(pads: ConnectedPad[]): void {
  connected = pads;
  connectedListeners.forEach((listener) => listener(pads));
}
const samePad = (a: ConnectedPad, b: ConnectedPad) => a.name === b.name && String(a.id) === String(b.id);

export function applyGamepadStatus(pads: ConnectedPad[]): void {
  nativeListed = pads.length > 0;
  setConnected([...pads, ...connected.filter((old) => !pads.some((pad) => samePad(pad, old)))]);
}

function asPads(value: unknown): ConnectedPad[] {
  return Array.isArray(value) ? value.filter((p): p is ConnectedPad => p !== null && typeof p === 'object' && typeof p.name === 'string') : [];
}

export function startControllerInput(): () => void {
  let gone = false;
  const events = listenAll([
    ['zelmo://gamepad', (payload) => handleNativeButton((payload ?? {}) as GamepadButtonEvent)],
    ['zelmo://gamepad-stick', (payload) => handleNativeStick((payload ?? {}) as GamepadStickEvent)],
    ['zelmo://gamepad-status', (payload) => applyGamepadStatus(asPads((payload as { gamepads?: unknown } | null)?.gamepads))],
    ['zelmo://window-focus', (payload) => focusChanged(payload === true)],
  ]);
  invoke<unknown>('get_connected_gamepads').then(
    (answer) => {
      if (gone) return;
      const pads = asPads(answer);
      if (pads.length > 0) nativeListed = true;
      setConnected([...connected, ...pads.filter((pad) => !connected.some((old) => samePad(old, pad)))]);
    },
    () => undefined,
  );
  invoke<unknown>('gamepad_debug_enabled').then(
    (on) => {
      if (on === true) window.__zelmoGamepadDebug = true;
    },
    () => undefined,
  );

  const poller = createPoller({
    nativePadsListed: () => nativeListed,
    framePads: (pads) => {
      if (pads.length !== connected.length) setConnected(pads);
    },
  });
  let frame = 0;
  const tick = () => {
    if (gone) return;
    if (document.visibilityState !== 'hidden' && typeof navigator.getGamepads === 'function') {
      try {
        poller.frame(navigator.getGamepads() as unknown as (PadLike | null)[], performance.now());
      } catch {
        // A pad that vanishes mid-read is read again next frame.
      }
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);

  // The page's own blur also fires when the video area takes the keyboard focus, so
  // it only lets go of held buttons; whether the window has the focus is the desktop's word.
  const blur = () => lettingGo();
  window.addEventListener('blur', blur);
  return () => {
    gone = true;
    events.stop();
    cancelAnimationFrame(frame);
    window.removeEventListener('blur', blur);
    stopAllHolds();
  };
}

function focusChanged(focused: boolean): void {
  setWindowFocused(focused);
  if (!focused) lettingGo();
}

function lettingGo(): void {
  clearModifiers();
  if (!controllerSettings().controllerBackgroundListening) stopAllHolds();
}

export function useControllerInput(): void {
  useEffect(() => startControllerInput(), []);
}
