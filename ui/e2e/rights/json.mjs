// Attempts of this door; see index.mjs for their shape.
//
// A page script may write a frame's text itself, nested far deeper than any
// real call (and deeper than JSON.stringify would go). The call is answered
// with an error and the program goes on answering the next one.
import assert from 'node:assert/strict';

const LEVELS = 200_000;

export const attempts = [
  {
    name: 'a bulk insert frame nested 200,000 levels deep is answered with an error',
    async run({ page, invoke, desktop }) {
      // The address the page's own bridge script speaks to, token and all.
      const entry = new URL(desktop.url);
      const socketUrl = `ws://${entry.host}/bridge?token=${entry.searchParams.get('token')}`;
      const answer = await page.evaluate(async ([levels, url]) => {
        const deep = '['.repeat(levels) + ']'.repeat(levels);
        const text =
          '{"id":1,"cmd":"bulk_insert","args":{"request":{"table":"t","primaryKey":"k","columns":["k"],' +
          `"rows":[${deep}],"operation":"insert"}}}`;
        // The page's own socket is out of reach inside the bridge script; a
        // second one to the same address is not.
        const socket = new WebSocket(url);
        await new Promise((resolve, reject) => {
          socket.onopen = resolve;
          socket.onerror = () => reject(new Error('the bridge socket did not open'));
        });
        const reply = new Promise((resolve, reject) => {
          socket.onmessage = (message) => {
            const frame = JSON.parse(message.data);
            if (frame.id === 1) resolve(frame);
          };
          socket.onclose = () => reject(new Error('the bridge closed the socket before answering'));
        });
        socket.send(text);
        try {
          return await reply;
        } finally {
          socket.onclose = null;
          socket.close();
        }
      }, [LEVELS, socketUrl]);
      return { answer, version: await invoke('plugin:app|version') };
    },
    check(_context, { value, error }) {
      assert.equal(error, undefined);
      assert.deepEqual(value.answer, {
        id: 1,
        ok: false,
        error: 'malformed bridge request: JSON nested deeper than 64 levels',
      });
      assert.equal(typeof value.version, 'string');
    },
  },
];
