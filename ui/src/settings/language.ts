import i18next from 'i18next';

/** The translation library's language, or null before it has been started. */
export function currentTranslationLanguage(): string | null {
  return i18next.isInitialized && typeof i18next.language === 'string' ? i18next.language : null;
}

// Before the translation library is started there is nothing to switch: it
// reads the language from the mirror when it starts.
export async function switchTranslationLanguage(code: string): Promise<void> {
  if (!i18next.isInitialized || i18next.language === code) return;
  await i18next.changeLanguage(code);
}
