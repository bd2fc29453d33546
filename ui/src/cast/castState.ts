// What the desktop tells the page about casting: the receivers discovery has
// found (`cast-devices`) and the state of the connected one (`cast-status`),
// read defensively since both arrive as plain JSON.

export interface CastDeviceInfo {
  id: string;
  name: string;
  ip: string;
  port: number;
}

export interface CastStatusPayload {
  connected: boolean;
  deviceName: string;
  playerState: string;
  currentTime: number;
  duration: number;
  /** The receiver's volume, 0 to 1. */
  volume: number;
  muted: boolean;
}

export const DISCONNECTED_STATUS: CastStatusPayload = {
  connected: false,
  deviceName: '',
  playerState: 'IDLE',
  currentTime: 0,
  duration: 0,
  volume: 1,
  muted: false,
};

/** Asks the player host to cast what the local player shows. */
export const CAST_CURRENT_STREAM_EVENT = 'zelmo:cast-current-stream';

const finite = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

export function castStatusOf(raw: unknown): CastStatusPayload {
  const status = (raw ?? {}) as Record<string, unknown>;
  return {
    connected: status.connected === true,
    deviceName: typeof status.deviceName === 'string' ? status.deviceName : '',
    playerState: typeof status.playerState === 'string' ? status.playerState : '',
    currentTime: finite(status.currentTime, 0),
    duration: finite(status.duration, 0),
    volume: Math.min(1, Math.max(0, finite(status.volume, 1))),
    muted: status.muted === true,
  };
}

/** The receivers of a `cast-devices` payload or a `cast_get_devices` answer; entries without an address are dropped. */
export function castDevicesOf(raw: unknown): CastDeviceInfo[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((entry) => {
    const device = (entry ?? {}) as Record<string, unknown>;
    if (typeof device.ip !== 'string' || device.ip === '' || typeof device.port !== 'number') return [];
    const id = typeof device.id === 'string' ? device.id : `${device.ip}:${device.port}`;
    return [{ id, name: typeof device.name === 'string' ? device.name : id, ip: device.ip, port: device.port }];
  });
}

/** The receiver's volume as the 0-100 slider shows it. */
export const sliderVolume = (volume: number) => Math.round(volume * 100);
