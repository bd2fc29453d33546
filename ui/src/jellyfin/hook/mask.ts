// Secrets never leave the page in a log line: the hook masks every token form
// the web client writes (query parameters, JSON fields, the MediaBrowser
// header's Token="…", the token header and the login password) before a line
// is queued. The desktop masks again on its side.

const MASK = '***';
const KEYS = 'api_key|x-emby-token|x-mediabrowser-token|accesstoken|access_token|pw|password';

const QUERY = new RegExp(`\\b(${KEYS})=(?!\\\\?")[^&\\s"'#,;]+`, 'gi');
const QUOTED_ASSIGNMENT = /\b(token|pw)=(\\?")(?:[^"\\]|\\(?!"))*\2/gi;
const JSON_FIELD = new RegExp(`"(${KEYS})"(\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`, 'gi');
const ESCAPED_JSON_FIELD = new RegExp(`\\\\"(${KEYS})\\\\"(\\s*:\\s*)\\\\"(?:[^"\\\\]|\\\\(?!"))*\\\\"`, 'gi');
const HEADER = /\b(x-emby-token|x-mediabrowser-token)(\s*:\s*)(?!\\?")[^\s,;"']+/gi;
const BEARER = /\b(bearer)\s+[^\s,;"']+/gi;

export function maskSecrets(text: string): string {
  return text
    .replace(ESCAPED_JSON_FIELD, `\\"$1\\"$2\\"${MASK}\\"`)
    .replace(JSON_FIELD, `"$1"$2"${MASK}"`)
    .replace(QUOTED_ASSIGNMENT, `$1=$2${MASK}$2`)
    .replace(QUERY, `$1=${MASK}`)
    .replace(HEADER, `$1$2${MASK}`)
    .replace(BEARER, `$1 ${MASK}`);
}
