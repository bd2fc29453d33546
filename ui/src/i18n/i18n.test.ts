import i18next, { type Resource } from 'i18next';
import { afterEach, describe, expect, it } from 'vitest';
import {
  currentLocale,
  i18nOptions,
  i18nSetup,
  localizeNativeError,
  offeredLanguages,
  startLanguage,
  SUPPORTED_LANGUAGES,
  tableLanguage,
  translationResources,
} from './index';

function instanceWith(lng: string, extra: Record<string, Record<string, unknown>> = {}) {
  const resources: Resource = translationResources();
  for (const [code, common] of Object.entries(extra)) {
    resources[code] = { ...resources[code], common };
  }
  const instance = i18next.createInstance();
  void instance.init(i18nOptions(resources, lng));
  return instance;
}

const sixForms = (forms: Partial<Record<'zero' | 'one' | 'two' | 'few' | 'many' | 'other', string>>) =>
  Object.fromEntries(Object.entries(forms).map(([form, text]) => [`errorCount_${form}`, text]));

describe('localizeNativeError', () => {
  const en = instanceWith('en');
  it.each([
    ['Failed to schedule recording: channel 7 busy', 'Failed to schedule recording'],
    ['Failed to start instant recording: disk full', 'Failed to start recording'],
    ['Failed to convert recording: ffmpeg exited 1', 'Failed to convert recording'],
    ['Failed to resolve stream URL: 404', 'Failed to resolve stream URL'],
    ['Download interrupted by network error: reset', 'Download interrupted'],
    ['Download interrupted: cancelled', 'Download interrupted'],
    ['Stream parse EPG failed: bad xml', 'Failed to parse EPG'],
    ['Stream parse EPG multi failed: 3 sources', 'Failed to parse EPG'],
    ['mpv process (pid=4242) exited during startup', 'MPV process failed to start. Check that mpv is installed and runs on this system.'],
    ['Failed to launch media receiver: refused', 'Failed to launch media receiver'],
    ['Reconnect receiver channel failed: eof', 'Failed to connect'],
    ['Reconnect heartbeat failed: timeout', 'Failed to connect'],
    ['Reconnect to 192.168.1.20:8009 gave up after 3 tries', 'Failed to connect'],
    ['Authentication failed', 'Authentication failed'],
    ['Proxy is not enabled or proxy server field is empty', 'Proxy is not enabled or proxy server field is empty'],
    ['Download not found or already finished', 'Download not found or already finished'],
    ['Recording not found', 'Recording not found'],
    ['Interrupted by app restart', 'Interrupted by app restart'],
    ['No media session', 'No media session'],
    ['Max retries exceeded for database operation', 'Max retries exceeded for database operation'],
    ['Main window not found', 'Main window not found'],
    ['IPC not connected', 'MPV is not connected'],
    ['Timeout', 'Timeout'],
    ['Channel closed', 'Channel closed'],
  ])('maps %j to %j', (text, shown) => {
    expect(localizeNativeError(text, en)).toBe(shown);
  });

  it.each([
    ['an unknown text', 'Something odd happened', 'Something odd happened'],
    ['an exact text with a trailing space', 'Timeout ', 'Timeout '],
    ['an exact text in another case', 'timeout', 'timeout'],
    ['a prefix without its colon', 'Failed to schedule recording', 'Failed to schedule recording'],
    ['an empty text', '', ''],
    ['no text', undefined, ''],
    ['null', null, ''],
  ])('returns %s unchanged or empty', (_name, text, shown) => {
    expect(localizeNativeError(text, en)).toBe(shown);
  });

  it('shows the translation of the key in the current language', () => {
    const de = instanceWith('de', { de: { authenticationFailed: 'Anmeldung fehlgeschlagen' } });
    expect(localizeNativeError('Authentication failed', de)).toBe('Anmeldung fehlgeschlagen');
    // Not translated yet in German: the English text.
    expect(localizeNativeError('Recording not found', de)).toBe('Recording not found');
  });
});

describe('plural forms', () => {
  const tables = {
    pl: sixForms({ one: '{{count}} błąd', few: '{{count}} błędy', many: '{{count}} błędów', other: '{{count}} błędu' }),
    ar: sixForms({ zero: 'z{{count}}', one: 'o{{count}}', two: 't{{count}}', few: 'f{{count}}', many: 'm{{count}}', other: 'x{{count}}' }),
    ru: sixForms({ one: '{{count}} ошибка', few: '{{count}} ошибки', many: '{{count}} ошибок', other: '{{count}} ошибки' }),
    'zh-CN': sixForms({ one: 'one {{count}}', other: '{{count}} 个错误' }),
  };

  it.each([
    ['en', 0, '0 errors'],
    ['en', 1, '1 error'],
    ['en', 2, '2 errors'],
    ['pl', 1, '1 błąd'],
    ['pl', 3, '3 błędy'],
    ['pl', 5, '5 błędów'],
    ['pl', 22, '22 błędy'],
    ['ar', 2, 't2'],
    ['ar', 5, 'f5'],
    ['ar', 11, 'm11'],
    ['ru', 21, '21 ошибка'],
    ['ru', 5, '5 ошибок'],
    ['zh-CN', 1, '1 个错误'],
  ])('%s with count %i gives %j', (lng, count, text) => {
    expect(instanceWith(lng, tables).t('errorCount', { count })).toBe(text);
  });

  it.each([
    ['bare text without a count', undefined, 'hr'],
    ['counted form for 1', 1, '1 hr'],
    ['counted form for 2', 2, '2 hrs'],
  ])('a group with a bare key gives the %s', (_name, count, text) => {
    const en = instanceWith('en');
    expect(count === undefined ? en.t('contextMenu.hr') : en.t('contextMenu.hr', { count })).toBe(text);
  });
});

describe('lookup', () => {
  it('falls back from German to English to the key path without its namespace', () => {
    const de = instanceWith('de', { de: { errorCount_one: '{{count}} Fehler' } });
    expect(de.t('errorCount', { count: 1 })).toBe('1 Fehler');
    expect(de.t('nav:items.movies')).toBe('Movies');
    expect(de.t('nav:items.noSuchView')).toBe('items.noSuchView');
    expect(de.t('nav:items.noSuchView', { defaultValue: 'Fallback' })).toBe('Fallback');
  });

  it('finds a regional table of its own and otherwise English, never another language', () => {
    const pt = instanceWith('pt-BR', { 'pt-BR': { close: 'Fechar' }, es: { cancel: 'Cancelar' } });
    expect(pt.t('close')).toBe('Fechar');
    expect(pt.t('cancel')).toBe('Cancel');
  });

  it.each([
    ['fills a passed value without escaping', { device: '<TV & co>' }, 'Casting to <TV & co>'],
    ['keeps a placeholder whose value is not passed', {}, 'Casting to {{device}}'],
    ['empties a placeholder passed as undefined', { device: undefined }, 'Casting to '],
  ])('%s', (_name, values, text) => {
    expect(instanceWith('en').t('cast:castingTo', values)).toBe(text);
  });
});

describe('start language', () => {
  const storageHolding = (text: string | null) => ({ getItem: () => text });
  it.each([
    ['English', JSON.stringify({ language: 'en' }), 'en'],
    ['a known language that has no table yet', JSON.stringify({ language: 'pl' }), 'en'],
    ['an unknown language', JSON.stringify({ language: 'ja' }), 'en'],
    ['a language that is not text', JSON.stringify({ language: 7 }), 'en'],
    ['invalid JSON', '{not json', 'en'],
    ['JSON null', 'null', 'en'],
    ['no mirror', null, 'en'],
  ])('%s gives the right start', (_name, stored, expected) => {
    expect(startLanguage(storageHolding(stored))).toBe(expected);
  });

  it('is English when the storage cannot be read', () => {
    expect(
      startLanguage({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe('en');
  });
});

describe('the languages offered', () => {
  it('are the named languages that have a table, in menu order; today English alone', () => {
    expect(offeredLanguages(['de', 'en', 'ja'])).toEqual([
      { code: 'en', label: 'English' },
      { code: 'de', label: 'Deutsch' },
    ]);
    expect(SUPPORTED_LANGUAGES).toEqual([{ code: 'en', label: 'English' }]);
    expect(Object.keys(translationResources())).toEqual(['en']);
  });

  it.each([
    ['de', 'de'],
    ['en', 'en'],
    ['pl', 'en'],
    ['zh-TW', 'en'],
  ])('shows %s in %s when the tables are English and German', (chosen, shown) => {
    expect(tableLanguage(chosen, offeredLanguages(['en', 'de']))).toBe(shown);
  });
});

describe('i18nSetup', () => {
  afterEach(() => localStorage.clear());

  it('starts a stored language without a table in English, sets lang, and keeps ltr for right-to-left languages', async () => {
    localStorage.setItem('app-settings', JSON.stringify({ language: 'de' }));
    const instance = i18nSetup(i18next.createInstance());
    expect(instance.language).toBe('en');
    expect(currentLocale(instance)).toBe('en');
    expect(document.documentElement.getAttribute('lang')).toBe('en');
    expect(document.documentElement.getAttribute('dir')).toBe('ltr');
    await instance.changeLanguage('ar');
    expect(document.documentElement.getAttribute('lang')).toBe('ar');
    expect(document.documentElement.getAttribute('dir')).toBe('ltr');
    expect(i18nSetup(instance)).toBe(instance);
    expect(instance.options.ns).toEqual(Object.keys(translationResources().en));
  });
});
