// Transport of the desktop window: WebKit's script-message handler with reply.
// The key proves the message comes from this injected script, not from a
// frame that merely shares the handler.
const BRIDGE_KEY = '__ZELMO_BRIDGE_KEY__';

// WebKit hands each message to the desktop's GTK thread as one string, which
// is converted there whole; a larger frame goes in pieces of this many
// characters ("#<id>+" before each but the last, "#<id>." before the last),
// each answered before the next is sent, the last with the command's answer.
const PIECE_CHARS = 1 << 20;
let nextPieced = 1;

async function postFrame(text) {
  const handler = window.webkit.messageHandlers.zelmo;
  if (text.length <= PIECE_CHARS) return handler.postMessage(text);
  const id = nextPieced++;
  for (let at = 0; ; ) {
    let end = Math.min(at + PIECE_CHARS, text.length);
    // Never between the two halves of a surrogate pair: each piece becomes UTF-8 on its own.
    const code = text.charCodeAt(end);
    if (end < text.length && code >= 0xdc00 && code <= 0xdfff) end -= 1;
    const last = end === text.length;
    const answer = await handler.postMessage(`#${id}${last ? '.' : '+'}${text.slice(at, end)}`);
    if (last || !JSON.parse(answer).ok) return answer;
    at = end;
  }
}

const transport = {
  send(cmd, args) {
    const message = { key: BRIDGE_KEY, ...requestFrame(cmd, args) };
    return postFrame(JSON.stringify(message)).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  },
};
