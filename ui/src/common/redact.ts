// Secrets never reach the log files: source objects carry passwords, tokens,
// user names and portal MAC addresses, stream links carry credentials in their
// query and path, and file paths carry the user's profile folder.

const SECRET_FIELD = /pass(word)?|token|secret|api_?key|credential|authorization|cookie|^(user(_?name)?|login|e?mail|mac|backup_macs)$/i;
const REDACTED = '***';

/**
 * Scrubs credentials out of free text: URL user info, secret and user-name
 * query values, Xtream-style path segments, MAC addresses and the user's
 * folder in profile paths.
 */
export function redactSecrets(text: string): string {
  return text
    .replace(/([a-z][a-z0-9+.-]*:\/\/)[^\s/@"']+@/gi, `$1${REDACTED}@`)
    .replace(
      /\b([a-z_]*(?:password|passwd|pass|token|api_key|apikey|secret)=|\b(?:username|user|login|mac)=)[^&\s"'#]*/gi,
      `$1${REDACTED}`,
    )
    .replace(/\/(live|movie|series|timeshift)\/[^/\s"']+\/[^/\s"']+\//gi, `/$1/${REDACTED}/${REDACTED}/`)
    .replace(/\b[0-9a-f]{2}(?:([:-])[0-9a-f]{2})(?:\1[0-9a-f]{2}){4}\b/gi, REDACTED)
    .replace(/\/home\/[^/\s"']+/g, `/home/${REDACTED}`);
}

/** JSON of a value with the values of secret-named fields replaced. */
export function redactedJson(value: unknown): string {
  return JSON.stringify(value, (key, field: unknown) =>
    key !== '' && SECRET_FIELD.test(key) && field !== null && field !== undefined && field !== '' ? REDACTED : field,
  );
}

/** The text of a failure as it came (not yet masked). */
export function rawFailureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The text of a failure, masked: safe to show and to log. */
export function errorMessage(error: unknown): string {
  return redactSecrets(rawFailureText(error));
}
