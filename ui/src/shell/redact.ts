// Secrets never reach the log files: source objects carry passwords and
// tokens, and stream links carry credentials in their query and path.

const SECRET_FIELD = /pass(word)?|token|secret|api_?key|credential|authorization|cookie/i;
const REDACTED = '***';

/** Scrubs credentials out of free text: URL user info, secret query values, Xtream-style path segments. */
export function redactSecrets(text: string): string {
  return text
    .replace(/([a-z][a-z0-9+.-]*:\/\/)[^\s/@"']+@/gi, `$1${REDACTED}@`)
    .replace(/\b([a-z_]*(?:password|passwd|pass|token|api_key|apikey|secret)=)[^&\s"'#]*/gi, `$1${REDACTED}`)
    .replace(/\/(live|movie|series|timeshift)\/[^/\s"']+\/[^/\s"']+\//gi, `/$1/${REDACTED}/${REDACTED}/`);
}

/** JSON of a value with the values of secret-named fields replaced. */
export function redactedJson(value: unknown): string {
  return JSON.stringify(value, (key, field: unknown) =>
    key !== '' && SECRET_FIELD.test(key) && field !== null && field !== undefined && field !== '' ? REDACTED : field,
  );
}
