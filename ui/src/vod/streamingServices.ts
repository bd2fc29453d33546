// The streaming services offered as catalogue filters, and the languages the
// metadata service can answer in. Names are the services' and languages'
// own, shown as they are in every interface language.

export interface StreamingService {
  key: string;
  name: string;
  /** The service's watch-provider id. */
  providerId: number;
  /** Every provider id a filter for the service matches. */
  filterIds: readonly number[];
  logo: string;
  tint: string;
  logoHeight?: number;
  homeLogoHeight?: number;
  logoFilter?: string;
}

export const STREAMING_SERVICES: readonly StreamingService[] = [
  { key: 'netflix', name: 'Netflix', providerId: 8, filterIds: [8], logo: '/services/netflix.svg', tint: '#E50914' },
  {
    key: 'disney',
    name: 'Disney+',
    providerId: 337,
    filterIds: [337],
    logo: '/services/disney.svg',
    tint: '#0E47A1',
    logoHeight: 46,
    homeLogoHeight: 38,
    logoFilter: 'brightness(0) invert(1)',
  },
  { key: 'hulu', name: 'Hulu', providerId: 15, filterIds: [15], logo: '/services/hulu.svg', tint: '#1CE783' },
  { key: 'prime', name: 'Prime Video', providerId: 9, filterIds: [9, 119], logo: '/services/prime.svg', tint: '#00A8E1' },
  { key: 'apple', name: 'Apple TV+', providerId: 350, filterIds: [350], logo: '/services/apple.svg', tint: '#FFFFFF' },
  { key: 'max', name: 'Max', providerId: 1899, filterIds: [1899, 384], logo: '/services/max.svg', tint: '#9B6CFF' },
  {
    key: 'paramount',
    name: 'Paramount+',
    providerId: 531,
    filterIds: [531, 582, 1715, 1854],
    logo: '/services/paramount.svg',
    tint: '#0064FF',
    homeLogoHeight: 36,
  },
  { key: 'peacock', name: 'Peacock', providerId: 386, filterIds: [386, 387], logo: '/services/peacock.svg', tint: '#FF7112' },
];

/** The filter value of a service: its provider ids joined with "|". */
export function streamingFilterValue(service: StreamingService): string {
  return service.filterIds.join('|');
}

export const METADATA_LANGUAGES: readonly { code: string; label: string }[] = [
  ['en-US', 'English'], ['es-ES', 'Español'], ['fr-FR', 'Français'], ['de-DE', 'Deutsch'], ['it-IT', 'Italiano'],
  ['pt-BR', 'Português (Brasil)'], ['pt-PT', 'Português (Portugal)'], ['ru-RU', 'Русский'], ['uk-UA', 'Українська'],
  ['pl-PL', 'Polski'], ['nl-NL', 'Nederlands'], ['tr-TR', 'Türkçe'], ['ar-SA', 'العربية'], ['fa-IR', 'فارسی'],
  ['hi-IN', 'हिन्दी'], ['ur-PK', 'اردو'], ['zh-CN', '简体中文'], ['zh-TW', '繁體中文'], ['ja-JP', '日本語'], ['ko-KR', '한국어'],
  ['el-GR', 'Ελληνικά'], ['hr-HR', 'Hrvatski'], ['bs-BA', 'Bosanski'], ['sr-RS', 'Српски'], ['sq-AL', 'Shqip'],
  ['vi-VN', 'Tiếng Việt'], ['sv-SE', 'Svenska'], ['da-DK', 'Dansk'], ['fi-FI', 'Suomi'], ['no-NO', 'Norsk'],
  ['cs-CZ', 'Čeština'], ['hu-HU', 'Magyar'], ['ro-RO', 'Română'], ['bg-BG', 'Български'], ['he-IL', 'עברית'],
  ['th-TH', 'ไทย'], ['id-ID', 'Bahasa Indonesia'], ['ms-MY', 'Bahasa Melayu'],
].map(([code, label]) => ({ code, label }));
