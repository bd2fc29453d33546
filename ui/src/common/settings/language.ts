import i18next from 'i18next';
import { tableLanguage } from '../../i18n';

/** The translation library's language, or null before it has been started. */
export function currentTranslationLanguage(): string | null {
  return i18next.isInitialized && typeof i18next.language === 'string' ? i18next.language : null;
}

// Before the translation library is started there is nothing to switch: it
// reads the language from the mirror when it starts. A chosen language
// without a table shows English; the setting keeps the chosen code.
export async function switchTranslationLanguage(code: string): Promise<void> {
  const shown = tableLanguage(code);
  if (!i18next.isInitialized || i18next.language === shown) return;
  await i18next.changeLanguage(shown);
}
