// Status and error texts of a sync, through the translation tables (the
// `common` namespace) with their English text as the default.
import i18next from 'i18next';

export function syncText(key: string, english: string, values: Record<string, unknown> = {}): string {
  if (i18next.isInitialized) return i18next.t(`common:${key}`, { defaultValue: english, ...values });
  return english.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name] ?? ''));
}
