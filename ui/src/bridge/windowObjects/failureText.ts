// Failure texts of player and cast commands.
import i18next from 'i18next';

function translate(key: string, english: string): string {
  return i18next.isInitialized ? i18next.t(key, { defaultValue: english }) : english;
}

// The desktop's error texts are shown as they are; anything else falls back
// on its message, then on a generic text.
export function failureText(error: unknown, key: string, english: string): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return translate(key, english);
}

/** For failures that are dropped on purpose. */
export const ignore = () => undefined;
