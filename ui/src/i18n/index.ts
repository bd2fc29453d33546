// The page's one translation instance, its start, the locale helpers and the
// mapping of the desktop's English error texts to translated messages.
import i18next, { type i18n, type InitOptions, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { en } from './locales/en';
import { TABLES } from './locales';

/**
 * The languages a stored setting may name, in menu order, each under its own
 * name for itself. The picker offers those whose table exists; another shows
 * English until it has one.
 */
export const LANGUAGE_NAMES: readonly { code: string; label: string }[] = [
  { code: 'en', label: 'English' },
  { code: 'fr', label: 'Français' },
  { code: 'ar', label: 'العربية' },
  { code: 'tr', label: 'Türkçe' },
  { code: 'es', label: 'Español' },
  { code: 'pt-BR', label: 'Português (Brasil)' },
  { code: 'it', label: 'Italiano' },
  { code: 'de', label: 'Deutsch' },
  { code: 'pl', label: 'Polski' },
  { code: 'sr', label: 'Srpski' },
  { code: 'hr', label: 'Hrvatski' },
  { code: 'bs', label: 'Bosanski' },
  { code: 'sq', label: 'Shqip' },
  { code: 'ru', label: 'Русский' },
  { code: 'el', label: 'Ελληνικά' },
  { code: 'nl', label: 'Nederlands' },
  { code: 'fa', label: 'فارسی' },
  { code: 'hi', label: 'हिन्दी' },
  { code: 'ur', label: 'اردو' },
  { code: 'zh-CN', label: '简体中文' },
  { code: 'zh-TW', label: '繁體中文' },
  { code: 'vi', label: 'Tiếng Việt' },
  { code: 'hu', label: 'Magyar' },
  { code: 'uk', label: 'Українська' },
];

export const SUPPORTED_LANGUAGE_CODES: readonly string[] = LANGUAGE_NAMES.map(({ code }) => code);

export function isSupportedLanguage(code: unknown): code is string {
  return typeof code === 'string' && SUPPORTED_LANGUAGE_CODES.includes(code);
}


/** The named languages that have a table, in menu order. */
export function offeredLanguages(tableCodes: Iterable<string>): { code: string; label: string }[] {
  const present = new Set(tableCodes);
  return LANGUAGE_NAMES.filter(({ code }) => present.has(code));
}

/** The languages whose texts exist: the only ones the language picker offers. */
export const SUPPORTED_LANGUAGES: readonly { code: string; label: string }[] = offeredLanguages(Object.keys(TABLES));

/**
 * The language the page shows for a chosen one: itself when its table exists,
 * else English. The chosen code stays as stored, so a table added later takes
 * over without the user choosing again.
 */
export function tableLanguage(code: string, offered: readonly { code: string }[] = SUPPORTED_LANGUAGES): string {
  return offered.some((language) => language.code === code) ? code : 'en';
}

export const NAMESPACES: readonly string[] = Object.keys(en);

const MIRROR_KEY = 'app-settings';

/** The tables present; a key missing from one falls through to English. */
export function translationResources(): Resource {
  return { ...TABLES };
}

// The translations start before the rest of the page, from the settings'
// page-storage mirror; a page without storage (or barred from it) starts in English.
function localStorageOrNone(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : (window.localStorage ?? undefined);
  } catch {
    return undefined;
  }
}

/** The table of the language stored in the page-storage mirror of the settings, else English. */
export function startLanguage(storage: Pick<Storage, 'getItem'> | undefined = localStorageOrNone()): string {
  try {
    const text = storage?.getItem(MIRROR_KEY);
    if (typeof text !== 'string') return 'en';
    const mirror: unknown = JSON.parse(text);
    const language = (mirror as { language?: unknown } | null)?.language;
    return isSupportedLanguage(language) ? tableLanguage(language) : 'en';
  } catch {
    return 'en';
  }
}

export function i18nOptions(resources: Resource, lng: string): InitOptions {
  return {
    resources,
    lng,
    fallbackLng: 'en',
    ns: NAMESPACES as string[],
    defaultNS: 'common',
    // Texts are rendered as plain text by React, which does the escaping.
    interpolation: { escapeValue: false },
    returnNull: false,
    returnEmptyString: false,
    saveMissing: false,
    missingKeyHandler: false,
    // Every table is in memory from the start: nothing to wait for.
    initAsync: false,
    react: { useSuspense: false },
  };
}

function applyDocumentLanguage(code: string): void {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('lang', code);
  // Right-to-left languages keep the left-to-right layout on purpose.
  document.documentElement.setAttribute('dir', 'ltr');
}

/** Starts the page's translation instance once; later calls return it unchanged. */
export function i18nSetup(instance: i18n = i18next): i18n {
  if (instance.isInitialized) return instance;
  void instance.use(initReactI18next).init(i18nOptions(translationResources(), startLanguage()));
  instance.on('languageChanged', applyDocumentLanguage);
  applyDocumentLanguage(instance.language);
  return instance;
}

export function currentLocale(instance: i18n = i18next): string {
  return instance.language || instance.resolvedLanguage || 'en';
}

export function formatLocaleTime(date: Date, options?: Intl.DateTimeFormatOptions): string {
  return date.toLocaleTimeString(currentLocale(), options);
}

export function formatLocaleDate(date: Date, options?: Intl.DateTimeFormatOptions): string {
  return date.toLocaleDateString(currentLocale(), options);
}

const PREFIX_RULES: readonly [prefixes: readonly string[], key: string][] = [
  [['Failed to schedule recording:'], 'common:contextMenu.failedScheduleRecording'],
  [['Failed to start instant recording:'], 'dvr:failedToStartRecording'],
  [['Failed to convert recording:'], 'dvr:failedToConvertRecording'],
  [['Failed to resolve stream URL:'], 'common:contextMenu.failedResolveStreamUrl'],
  [['Download interrupted by network error:', 'Download interrupted:'], 'common:epgDownloadInterrupted'],
  [['Stream parse EPG failed:', 'Stream parse EPG multi failed:'], 'common:epgParseFailed'],
  [['mpv process (pid='], 'player:mpvDiedStartup'],
  [['Failed to launch media receiver:'], 'cast:failedToLaunchReceiver'],
  [['Reconnect receiver channel failed:', 'Reconnect heartbeat failed:', 'Reconnect to '], 'cast:failedToConnect'],
];

const EXACT_RULES: ReadonlyMap<string, string> = new Map([
  ['Authentication failed', 'common:authenticationFailed'],
  ['Proxy is not enabled or proxy server field is empty', 'settings:proxy.notEnabled'],
  ['Download not found or already finished', 'common:downloadNotFoundOrFinished'],
  ['Recording not found', 'common:recordingNotFound'],
  ['Interrupted by app restart', 'common:interruptedRestart'],
  ['No media session', 'player:noMediaSession'],
  ['Max retries exceeded for database operation', 'common:epgMaxRetriesExceeded'],
  ['Main window not found', 'player:mainWindowNotFound'],
  ['IPC not connected', 'player:mpvNotConnected'],
  ['Timeout', 'player:mpvTimeout'],
  ['Channel closed', 'player:mpvChannelClosed'],
]);

/**
 * The text to show for an error text of a desktop command or the player. The
 * detail after a known prefix is dropped (callers that need it log the whole
 * text); unknown texts reach the user verbatim.
 */
export function localizeNativeError(text: string | null | undefined, instance: i18n = i18next): string {
  if (text === null || text === undefined || text === '') return '';
  for (const [prefixes, key] of PREFIX_RULES) {
    if (prefixes.some((prefix) => text.startsWith(prefix))) return instance.t(key);
  }
  const key = EXACT_RULES.get(text);
  return key === undefined ? text : instance.t(key);
}

export { LANGUAGE_CODE_NAMES, languageCodeOf, languageNameOf } from './languageCodes';
