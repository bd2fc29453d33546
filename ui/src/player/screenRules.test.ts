// @vitest-environment node
// The player area's states and the plain words of the player's errors,
// checked against the texts the desktop's classifier and mpv really send.
import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import '../i18n/setup';
import { playerErrorMessage, playerScreen } from './screenRules';

const item = { name: 'Good News', logo: null };

describe('playerScreen', () => {
  it.each([
    ['nothing asked for', null, false, null, 'none'],
    ['nothing asked for, with an engine error left', null, false, 'The mpv player is not available', 'none'],
    ['an item whose playback has not started', item, false, null, 'loading'],
    ['an item whose playback started', item, true, null, 'playing'],
    ['an item that failed before it started', item, false, 'Stream Not Found (404)', 'error'],
    ['an item that failed while it played', item, true, 'Stream Not Found (404)', 'error'],
    ['an error cleared to an empty text', item, false, '', 'loading'],
  ] as const)('%s: %s', (_, asked, started, error, kind) => {
    expect(playerScreen(asked, started, error).kind).toBe(kind);
  });
});

describe('playerErrorMessage', () => {
  const shown = (text: string) => {
    const message = playerErrorMessage(text);
    return i18next.t(message.key, { code: message.code });
  };

  it.each([
    // The desktop's fixed texts (error_classifier.cpp).
    ['Stream Not Found (404)', 'The stream was not found (404). The provider may have removed this channel.'],
    [
      'Access Denied (403): Stream blocked by server',
      'The provider refused this stream (403). Your account may not include this channel or has too many connections.',
    ],
    [
      'Access Denied (401): Authentication required',
      'The provider refused this stream (401). Your account may not include this channel or has too many connections.',
    ],
    ['HTTP Error (404): Unable to load stream', 'The stream was not found (404). The provider may have removed this channel.'],
    ['HTTP Error (503): Unable to load stream', "The provider's server failed to send this stream (503). Try again in a few minutes."],
    ['HTTP Error (429): Unable to load stream', 'The provider did not send this stream (429). Try again, or choose another channel.'],
    [
      'Stream Unavailable: Server returned invalid content',
      'This stream is in a format the player cannot play. The provider may be sending something other than video.',
    ],
    // mpv's own error strings after "Stream Error: ".
    ['Stream Error: loading failed', 'The stream did not answer. Check your connection or try again.'],
    [
      'Stream Error: unrecognized file format',
      'This stream is in a format the player cannot play. The provider may be sending something other than video.',
    ],
    [
      'Stream Error: no audio or video data played',
      'This stream is in a format the player cannot play. The provider may be sending something other than video.',
    ],
    // The page's own words for a player that did not answer.
    ['Timeout', 'The stream did not answer. Check your connection or try again.'],
    ['Connection refused', 'The stream did not answer. Check your connection or try again.'],
  ])('%j reads %j', (text, words) => {
    expect(shown(text)).toBe(words);
  });

  it('keeps the text of an error no rule knows as its detail', () => {
    expect(playerErrorMessage('Stream Error: audio device underrun')).toEqual({
      key: 'player:streamFailedMessage',
      detail: 'Stream Error: audio device underrun',
    });
    expect(shown('Failed to load stream')).toBe('The stream could not be played. Try again, or choose another channel.');
  });

  it('reads a status only where the desktop puts it', () => {
    // A 404 in a link named by another error is no missing stream.
    expect(playerErrorMessage('Stream Error: failed to open http://h/404.ts').key).toBe('player:streamFailedMessage');
  });
});
