// The multiview's state and operations, held once by the shell: the layout,
// the three viewer slots, the viewer engine and the main channel, with the
// canvas slots on the desktop stopped as slots are cleared, the main player
// placed into the layout, and the layout and channels kept in the settings
// (with `rememberLastChannels`) and brought back at start (with
// `reopenLastOnStartup`). Delays are timers, cancelled when the shell goes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { logError } from '../common/logger';
import { persistSettings, useSettingsStore } from '../common/settings/useSettingsStore';
import { readStoredText, writeStoredText } from '../common/storage';
import {
  emptySlot, emptySlots, ENGINE_MODE_KEY, readEngineMode, readSavedLayoutState, mergedLayoutState, NO_MAIN_CHANNEL,
  SLOT_IDS, visibleSlots, type EngineMode, type Layout, type MainChannel, type SavedLayoutState, type Slot, type SlotId,
} from './layoutRules';
import { replaceMain, syncMpvGeometry as placeMain } from './placement';

/** Loads a channel into the main player as the current channel. */
export type LoadMainChannel = (name: string | null, url: string, source: string | null) => void;

export interface MultiviewInputs {
  /** `rememberLastChannels`: the state is saved as it changes. */
  persist: boolean;
  reopenLastOnStartup: boolean;
  /** The stored `savedLayoutState`, as the settings hold it. */
  savedLayoutState: unknown;
  settingsLoaded: boolean;
  /** The main player can take loads. */
  mainReady: boolean;
  onLoadMainChannel?: LoadMainChannel;
  /** The full player view shows: the overlay's placeholder, not another view's box, holds the main player. */
  fullView: boolean;
}

interface State {
  layout: Layout;
  slots: Slot[];
  engineMode: EngineMode;
  mainChannel: MainChannel;
  isRestoring: boolean;
}

// After a swap the desktop may take a while to show the new stream: the main player is put back this often.
export const SWAP_REPLACE_MS = [0, 300, 900, 1800, 3000] as const;
export const LAYOUT_RESYNC_MS = 100;
export const RESEND_AFTER_MS = 300;
export const RESEND_PAUSE_MS = 200;
export const RELOAD_GAP_MS = 150;
export const RESTORE_LAYOUT_WAIT_MS = 500;
export const RESTORE_MAIN_WAIT_MS = 300;
export const RESTORE_SLOT_PAUSE_MS = 50;
export const ENGINE_RESEND_PAUSE_MS: Record<EngineMode, number> = { mpv_canvas: 300, hls: 50 };

const ignore = () => undefined;
const command = (name: string, args?: Record<string, unknown>) => void invoke(name, args).catch(ignore);

export function useMultiview(inputs: MultiviewInputs) {
  const [state, setState] = useState<State>(() => ({
    layout: 'main',
    slots: emptySlots(),
    engineMode: readEngineMode(readStoredText(ENGINE_MODE_KEY)),
    mainChannel: { ...NO_MAIN_CHANNEL },
    isRestoring: false,
  }));
  const live = useRef(state);
  const given = useRef(inputs);
  given.current = inputs;
  const lastSaved = useRef<SavedLayoutState | null>(null);
  const savedAtStart = useRef<SavedLayoutState | null | undefined>(undefined);
  const checkStarted = useRef(false);
  const restoreChecked = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const gone = useRef(false);

  const ops = useMemo(() => {
    const update = (change: (current: State) => Partial<State>) => {
      live.current = { ...live.current, ...change(live.current) };
      setState(live.current);
    };
    const later = (ms: number, run: () => void) => {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        if (!gone.current) run();
      }, ms);
      timers.current.add(timer);
    };
    const pause = (ms: number) => new Promise<void>((resolve) => later(ms, resolve));
    const setSlot = (slot: Slot) => update((current) => ({ slots: current.slots.map((kept) => (kept.id === slot.id ? slot : kept)) }));
    const slotOf = (id: number) => live.current.slots.find((slot) => slot.id === id);
    const onCanvas = () => live.current.engineMode === 'mpv_canvas';
    // One after another, `gap` apart, the first `first` from now (at once for 0).
    const spaced = <T,>(items: readonly T[], first: number, gap: number, run: (item: T) => void) =>
      items.forEach((item, i) => {
        const ms = first + i * gap;
        if (ms === 0) run(item);
        else later(ms, () => run(item));
      });

    const saveLayoutState = () => {
      if (!given.current.persist) return;
      const { layout, engineMode, mainChannel, slots } = live.current;
      const merged = mergedLayoutState(lastSaved.current, { layout, engineMode, mainChannel: { ...mainChannel }, slots });
      lastSaved.current = merged;
      const value = merged as unknown as Record<string, unknown>;
      useSettingsStore.setState({ savedLayoutState: value } as never);
      void persistSettings({ savedLayoutState: value });
    };

    const syncMpvGeometry = (layout?: Layout) => placeMain(layout ?? live.current.layout);

    const sendToSlot = (id: number, name: string | null, url: string, source: string | null) => {
      if (!(SLOT_IDS as readonly number[]).includes(id) || typeof url !== 'string' || url === '') return;
      setSlot({ id: id as SlotId, channelName: name, channelUrl: url, sourceName: source, active: true });
      saveLayoutState();
    };

    // The saved channels of the slots the layout shows and that play nothing now, sent again.
    const resendSaved = (layout: Layout) => {
      const saved = lastSaved.current;
      if (saved === null) return;
      const shown = visibleSlots(layout);
      const wanted = saved.slots.filter((slot) => slot.active && slot.channelUrl !== null && shown.includes(slot.id) && slotOf(slot.id)?.active !== true);
      spaced(wanted, 0, RESEND_PAUSE_MS, (slot) => {
        if (live.current.layout === layout) sendToSlot(slot.id, slot.channelName, slot.channelUrl!, slot.sourceName);
      });
    };

    const switchLayout = (layout: Layout) => {
      saveLayoutState();
      if (layout === 'main') {
        if (onCanvas()) command('multiview_canvas_stop_all');
        update(() => ({ slots: emptySlots() }));
      } else if (layout === 'pip' || layout === 'sbs') {
        for (const id of [3, 4] as const) {
          if (slotOf(id)?.active === true && onCanvas()) command('multiview_canvas_stop', { slotId: id });
          setSlot(emptySlot(id));
        }
      }
      update(() => ({ layout }));
      // Other views hold the main player in boxes of their own and place it themselves.
      if (given.current.fullView) {
        placeMain(layout);
        later(LAYOUT_RESYNC_MS, () => {
          if (given.current.fullView) placeMain(live.current.layout);
        });
      }
      saveLayoutState();
      if (given.current.persist && restoreChecked.current && layout !== 'main') later(RESEND_AFTER_MS, () => resendSaved(layout));
    };

    const loadMain = (channel: MainChannel) => {
      if (channel.channelUrl === null) return;
      const load = given.current.onLoadMainChannel;
      if (load !== undefined) load(channel.channelName, channel.channelUrl, channel.sourceName);
      else command('mpv_load', { url: channel.channelUrl });
    };

    const swapWithMain = (id: number, list?: readonly Slot[]) => {
      const slot = (list ?? live.current.slots).find((entry) => entry.id === id);
      if (slot === undefined || slot.channelUrl === null || slot.channelUrl === '') return;
      const previous = live.current.mainChannel;
      const main: MainChannel = { channelName: slot.channelName, channelUrl: slot.channelUrl, sourceName: slot.sourceName };
      update(() => ({ mainChannel: main }));
      // Through the player's own start (the stream's user agent, history, the subtitle choice forgotten).
      loadMain(main);
      if (previous.channelUrl !== null && previous.channelUrl !== '') {
        setSlot({ id: slot.id, channelName: previous.channelName, channelUrl: previous.channelUrl, sourceName: previous.sourceName, active: true });
      } else {
        if (onCanvas()) command('multiview_canvas_stop', { slotId: slot.id });
        setSlot(emptySlot(slot.id));
      }
      for (const ms of SWAP_REPLACE_MS) {
        if (ms === 0) replaceMain(live.current.layout);
        else later(ms, () => replaceMain(live.current.layout));
      }
      saveLayoutState();
    };

    const stopSlot = (id: number) => {
      const slot = slotOf(id);
      if (slot === undefined) return;
      if (onCanvas()) command('multiview_canvas_stop', { slotId: slot.id });
      setSlot(emptySlot(slot.id));
      saveLayoutState();
    };

    const reloadSlot = (id: number) => {
      const slot = slotOf(id);
      if (slot === undefined || slot.channelUrl === null || slot.channelName === null) return;
      const kept = { ...slot };
      setSlot({ ...slot, channelUrl: null, active: false });
      later(RELOAD_GAP_MS, () => setSlot({ ...kept, active: true }));
    };

    const setSlotProperty = (id: number, property: string, value: unknown) =>
      command('multiview_canvas_set_property', { slotId: id, property, value });

    const notifyMainLoaded = (name: string | null, url: string, source: string | null) => {
      update(() => ({ mainChannel: { channelName: name, channelUrl: url, sourceName: source } }));
      saveLayoutState();
    };

    const setEngineMode = (mode: EngineMode) => {
      const engine = readEngineMode(mode);
      const before = live.current.engineMode;
      writeStoredText(ENGINE_MODE_KEY, engine);
      if (before === 'mpv_canvas' && engine !== 'mpv_canvas') command('multiview_canvas_stop_all');
      if (engine === before) return;
      update(() => ({ engineMode: engine }));
      saveLayoutState();
      const playing = live.current.slots.filter((slot) => slot.active && slot.channelUrl !== null);
      spaced(playing, RESEND_AFTER_MS, ENGINE_RESEND_PAUSE_MS[engine], (slot) => sendToSlot(slot.id, slot.channelName, slot.channelUrl!, slot.sourceName));
    };

    const restoreLayoutState = async (saved: SavedLayoutState) => {
      update(() => ({ isRestoring: true }));
      try {
        setEngineMode(saved.engineMode);
        switchLayout(saved.layout);
        await pause(RESTORE_LAYOUT_WAIT_MS);
        if (saved.mainChannel.channelUrl !== null) {
          loadMain(saved.mainChannel);
          update(() => ({ mainChannel: { ...saved.mainChannel } }));
          await pause(RESTORE_MAIN_WAIT_MS);
        }
        for (const slot of saved.slots) {
          if (!slot.active || slot.channelUrl === null) continue;
          sendToSlot(slot.id, slot.channelName, slot.channelUrl, slot.sourceName);
          await pause(RESTORE_SLOT_PAUSE_MS);
        }
      } finally {
        if (!gone.current) update(() => ({ isRestoring: false }));
      }
    };

    return {
      switchLayout, sendToSlot, swapWithMain, stopSlot, reloadSlot, setSlotProperty, notifyMainLoaded, syncMpvGeometry,
      setEngineMode, saveLayoutState, restoreLayoutState,
      /** Runs the start-up restore check once its conditions hold. */
      checkRestore: () => {
        const { persist, settingsLoaded, mainReady, reopenLastOnStartup } = given.current;
        const saved = savedAtStart.current;
        if (checkStarted.current || !persist || !settingsLoaded || !mainReady || saved === undefined || saved === null) return;
        checkStarted.current = true;
        if (!reopenLastOnStartup) {
          restoreChecked.current = true;
          return;
        }
        void restoreLayoutState(saved).then(() => (restoreChecked.current = true));
      },
    };
  }, []);

  // Slots an earlier page started may still be playing: nothing is kept across a load.
  useEffect(() => {
    gone.current = false;
    command('multiview_canvas_stop_all');
    const pending = timers.current;
    const onUnload = () => ops.saveLayoutState();
    window.addEventListener('beforeunload', onUnload);
    return () => {
      gone.current = true;
      window.removeEventListener('beforeunload', onUnload);
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, [ops]);

  // What was saved when the settings arrived is the state a restore brings back and later saves merge into.
  const { settingsLoaded, savedLayoutState, persist, mainReady, reopenLastOnStartup } = inputs;
  useEffect(() => {
    if (!settingsLoaded || savedAtStart.current !== undefined) return;
    const { state: saved, dropped } = readSavedLayoutState(savedLayoutState);
    for (const line of dropped) logError('[Multiview] saved layout state:', line);
    savedAtStart.current = saved;
    lastSaved.current = saved;
  }, [settingsLoaded, savedLayoutState]);
  useEffect(() => ops.checkRestore(), [ops, settingsLoaded, savedLayoutState, persist, mainReady, reopenLastOnStartup]);

  return { ...state, visibleSlots: visibleSlots(state.layout), ...ops };
}

export type Multiview = ReturnType<typeof useMultiview>;
