// The shapes the bridge objects answer in, and what the settings hand them.

/** A playlist source as the settings file keeps it. */
export interface PlaylistSource {
  id: string;
  [field: string]: unknown;
}

export type SettingsPatch = Record<string, unknown>;

export interface Success<T> {
  success: true;
  data: T;
}
export interface Done {
  success: true;
}
export interface Canceled {
  canceled: true;
}
export interface Failure {
  success: false;
  error: string;
}

export interface StorageBridge {
  getSources(): Promise<Success<PlaylistSource[]>>;
  getSource(id: string): Promise<Success<PlaylistSource | undefined>>;
  saveSource(source: PlaylistSource): Promise<Done>;
  deleteSource(id: string): Promise<Done>;
  getSettings(): Promise<Success<SettingsPatch>>;
  updateSettings(patch: SettingsPatch): Promise<Done>;
  debouncedUpdateSettings(patch: SettingsPatch): void;
  saveJsonFile(text: string, defaultName: string): Promise<Success<{ filePath: string }> | Canceled>;
  saveM3UFile(text: string, baseName: string): Promise<Success<{ filePath: string }> | Canceled>;
  saveCsvFile(text: string, baseName: string): Promise<Success<{ filePath: string }> | Canceled>;
  openJsonFile(): Promise<Success<string> | Canceled>;
  importM3UFile(): Promise<Success<{ content: string; fileName: string; filePath: string }> | Canceled>;
  isEncryptionAvailable(): Promise<Success<boolean>>;
}

export interface DebugBridge {
  logFromRenderer(text: string): void;
  setDebugLoggingEnabled(on: boolean): void;
  getLogPath(): Promise<{ data: string }>;
  openLogFolder(): Promise<void>;
  [member: string]: unknown;
}

export interface FetchOptions {
  method?: string;
  headers?: HeadersInit;
  body?: string | ArrayBuffer | Uint8Array | URLSearchParams | null;
  signal?: AbortSignal;
  /** The desktop reads the answer only up to this many bytes; a longer one is an error starting with BODY_TOO_LARGE. */
  maxBytes?: number;
}

export interface FetchTextAnswer {
  data?: { ok: boolean; status: number; statusText: string; text: string; json(): unknown };
  error?: string;
}

export interface FetchBinaryAnswer {
  data?: Uint8Array;
  error?: string;
  success: boolean;
}

export interface FetchProxy {
  fetch(url: string, options?: FetchOptions): Promise<FetchTextAnswer>;
  fetchBinary(url: string, options?: FetchOptions): Promise<FetchBinaryAnswer>;
}


declare global {
  interface Window {
    storage?: StorageBridge;
    fetchProxy?: FetchProxy;
    debug?: DebugBridge;
    __polyfillsInitialized?: boolean;
    __debugLoggingEnabled?: boolean;
  }
}
