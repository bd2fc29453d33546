// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { maskSecrets } from './mask';

describe('maskSecrets', () => {
  it.each([
    ['/Videos/1/stream?Static=true&api_key=abc123&x=1', '/Videos/1/stream?Static=true&api_key=***&x=1'],
    ['{"api_key":"abc","Name":"n"}', '{"api_key":"***","Name":"n"}'],
    ['{"X-Emby-Token": "abc"}', '{"X-Emby-Token": "***"}'],
    ['X-Emby-Token: abc def', 'X-Emby-Token: *** def'],
    ['MediaBrowser Client="Web", Token="abc", Version="1"', 'MediaBrowser Client="Web", Token="***", Version="1"'],
    // The same header inside a logged JSON text keeps its escaped quotes.
    ['{"h":"MediaBrowser Token=\\"abc\\""}', '{"h":"MediaBrowser Token=\\"***\\""}'],
    ['{"AccessToken":"abc","User":{"Id":"u"}}', '{"AccessToken":"***","User":{"Id":"u"}}'],
    ['{"body":"{\\"Username\\":\\"a\\",\\"Pw\\":\\"secret\\"}"}', '{"body":"{\\"Username\\":\\"a\\",\\"Pw\\":\\"***\\"}"}'],
    ['Authorization: Bearer abc.def', 'Authorization: Bearer ***'],
    ['nothing secret: Tokenizer=1 api_keys', 'nothing secret: Tokenizer=1 api_keys'],
  ])('%s', (line, masked) => {
    expect(maskSecrets(line)).toBe(masked);
  });
});
