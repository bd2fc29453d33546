// The shell's keyboard and extra mouse buttons (one keydown and one mousedown
// listener for the shell's life, reading the shell's latest state through a
// reference, handing each press to the dispatch), and the wheel and the
// double click over the full-window video.
import { useEffect, useRef, type MouseEvent as ReactMouseEvent, type RefObject, type WheelEvent as ReactWheelEvent } from 'react';
import { emitAppEvent } from '../../common/pageEvents';
import { persistSettings, useSettingsStore } from '../../common/settings/useSettingsStore';
import { mouseBinding } from '../../common/shortcuts';
import { useUIStore } from '../../common/uiStore';
import { Bridge, OPEN_AUDIO_PICKER_EVENT, OPEN_SUBTITLE_PICKER_EVENT, REPLAY_LAST_STREAM_EVENT, TOGGLE_CONNECTION_INFO_EVENT, TOGGLE_STATS_EVENT, wheelAction, wheelIsTheShells } from '../../player';
import { carryOut, shortcutFor, type PlayerShortcuts, type ShortcutContext } from './dispatch';

/** The player's side, reached through the same page events the controllers send. */
export const PAGE_PLAYER: PlayerShortcuts = {
  togglePlay: () => emitAppEvent('zelmo:gamepad-play-pause'),
  toggleMute: () => emitAppEvent('zelmo:gamepad-toggle-mute'),
  toggleStats: () => emitAppEvent(TOGGLE_STATS_EVENT),
  toggleConnectionInfo: () => emitAppEvent(TOGGLE_CONNECTION_INFO_EVENT),
  toggleFullscreen: () => emitAppEvent('zelmo:gamepad-toggle-fullscreen'),
  leaveFullscreen: () => void Bridge.setFullscreen(false).catch(() => undefined),
  isFullscreen: () => Bridge.isFullscreen().then((value) => value === true),
  seekBy: (seconds) => emitAppEvent('zelmo:gamepad-seek', { delta: seconds }),
  channelStep: (direction) => emitAppEvent('zelmo:gamepad-channel-step', { step: direction }),
  replayLast: () => emitAppEvent(REPLAY_LAST_STREAM_EVENT),
  openSubtitlePicker: () => emitAppEvent(OPEN_SUBTITLE_PICKER_EVENT),
  openAudioPicker: () => emitAppEvent(OPEN_AUDIO_PICKER_EVENT),
};

/** A press inside a field belongs to the field: "g" typed in the search box is a letter. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT';
}

/** Space activates a focused button or switch: there it is the control's, not play and pause. */
export function spaceActivates(target: EventTarget | null, key: string): boolean {
  if (key !== ' ' || !(target instanceof Element)) return false;
  return target.closest('button, a[href], summary, [role="button"], [role="switch"], [role="checkbox"], [role="menuitem"], [role="option"], [role="tab"], [role="radio"]') !== null;
}

export function useGlobalShortcuts(context: ShortcutContext): void {
  const latest = useRef(context);
  latest.current = context;
  useEffect(() => {
    const handle = (event: Event, key: string, code: string) => {
      if (isTextField(event.target)) return;
      const action = shortcutFor(latest.current, key, code);
      if (action === null) return;
      if (action === 'close' && event instanceof KeyboardEvent) {
        // A screen that closes a layer of its own on Escape (a detail page, a menu) may hear the key after the
        // shell; the shell's step waits until they all had it, and a layer that took it leaves the step out.
        window.setTimeout(() => {
          if (!event.defaultPrevented) carryOut(action, { ...latest.current, currentNav: () => latest.current.nav });
        }, 0);
        return;
      }
      if (carryOut(action, latest.current).prevent) event.preventDefault();
    };
    const onKey = (event: KeyboardEvent) => {
      // A key a list, a grid or a dialog already used is theirs.
      if (!event.defaultPrevented && !spaceActivates(event.target, event.key)) handle(event, event.key, event.code);
    };
    // The shell cancels the history buttons' default itself, so a cancelled press is still ours.
    const onMouse = (event: MouseEvent) => {
      const name = mouseBinding(event.button);
      if (name !== null) handle(event, name, '');
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('mousedown', onMouse);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mousedown', onMouse);
    };
  }, []);
}

/** The guide's layout flips between its two looks, and the choice is stored. */
export function toggleEpgView(): void {
  const ui = useUIStore.getState();
  const next = ui.epgView === 'alternate' ? 'traditional' : 'alternate';
  ui.setEpgView(next);
  void persistSettings({ epgView: next });
}

/** The title bar's search box takes the focus once the bar is drawn again. */
export function focusSearchSoon(input: RefObject<HTMLInputElement | null>): () => void {
  return () => {
    window.setTimeout(() => input.current?.focus(), 0);
  };
}

/** A press on the video itself, not on the bars, widgets or dialogs over it. */
function onTheVideo(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('button, a, input, select, textarea, [role="dialog"], [role="alertdialog"], [role="menu"], .player-chrome, .title-bar, .widget-bar, .view-panel') === null;
}

export interface VideoPointerOptions {
  /** Whether the video shows full-window ("none" with the main layout). */
  onVideo: boolean;
  /** A movie, an episode or a recording plays (the wheel may seek it). */
  onDemand: boolean;
  showControls(): void;
}

/** The wheel and the double click over the full-window video. */
export function useVideoPointer({ onVideo, onDemand, showControls }: VideoPointerOptions) {
  const seek = useSettingsStore((s) => s.useScrollwheelSeek) === true;
  const invert = useSettingsStore((s) => s.useScrollwheelSeekInvert) === true;
  return {
    onWheel: (event: ReactWheelEvent<HTMLElement>) => {
      if (!onVideo || !wheelIsTheShells(event.target, event.currentTarget)) return;
      const step = wheelAction(event.deltaY, onDemand, { seek, invert });
      if (step === null) return;
      emitAppEvent(step.kind === 'seek' ? 'zelmo:gamepad-seek' : 'zelmo:gamepad-volume-step', { delta: step.delta });
      showControls();
    },
    onDoubleClick: (event: ReactMouseEvent<HTMLElement>) => {
      if (onVideo && onTheVideo(event.target)) emitAppEvent('zelmo:gamepad-toggle-fullscreen');
    },
  };
}
