// The receivers and the connected one's state, kept for the page rather than
// for the panel: the shell takes the title bar away while the controls hide
// over a playing video, and the panel shown again must not start from "not
// connected". `useCastFeed` (mounted once by the shell) hears the desktop
// while casting is switched on.
import { useEffect } from 'react';
import { create } from 'zustand';
import { invoke, listenAll } from '../bridge';
import { localizeNativeError } from '../i18n';
import { castDevicesOf, castStatusOf, DISCONNECTED_STATUS, type CastDeviceInfo, type CastStatusPayload } from './castState';

interface CastStore {
  devices: CastDeviceInfo[];
  status: CastStatusPayload;
  /** The receiver a connection attempt runs for. */
  connectingId: string | null;
  /** The last connect failure, as shown. */
  error: string | null;
  /** Increases with every status heard, so a moved slider knows the receiver spoke. */
  statusCount: number;
  connect(device: CastDeviceInfo, failedText: string): void;
  disconnect(): Promise<void>;
}

const ignore = () => undefined;

export const useCastStore = create<CastStore>()((set, get) => ({
  devices: [],
  status: DISCONNECTED_STATUS,
  connectingId: null,
  error: null,
  statusCount: 0,
  connect(device, failedText) {
    if (get().connectingId !== null) return;
    set({ connectingId: device.id, error: null });
    // Success needs nothing here: the connected status it brings ends the attempt.
    invoke('cast_connect', { ip: device.ip, port: device.port, name: device.name }).catch((failure: unknown) => {
      const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure ?? '');
      set({ connectingId: null, error: localizeNativeError(text) || text || failedText });
    });
  },
  async disconnect() {
    await invoke('cast_disconnect').catch(ignore);
    set({ status: DISCONNECTED_STATUS, connectingId: null, error: null });
  },
}));

export function useCastFeed(castEnabled: boolean): void {
  useEffect(() => {
    if (!castEnabled) {
      useCastStore.setState({ devices: [], status: DISCONNECTED_STATUS });
      return;
    }
    let gone = false;
    invoke<unknown>('cast_get_devices')
      .then((answer) => {
        const listed = castDevicesOf(answer);
        if (!gone && listed.length > 0) useCastStore.setState({ devices: listed });
      })
      .catch(ignore);
    const listeners = listenAll([
      ['cast-devices', (payload) => useCastStore.setState({ devices: castDevicesOf(payload) })],
      [
        'cast-status',
        (payload) => {
          const status = castStatusOf(payload);
          useCastStore.setState((now) => ({
            status,
            statusCount: now.statusCount + 1,
            ...(status.connected ? { connectingId: null, error: null } : {}),
          }));
        },
      ],
    ]);
    return () => {
      gone = true;
      listeners.stop();
    };
  }, [castEnabled]);
}
