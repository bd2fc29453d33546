// Transport of the desktop window: WebKit's script-message handler with reply.
// The key proves the message comes from this injected script, not from a
// frame that merely shares the handler.
const BRIDGE_KEY = '__ZELMO_BRIDGE_KEY__';

const transport = {
  send(cmd, args) {
    const message = { key: BRIDGE_KEY, ...requestFrame(cmd, args) };
    return window.webkit.messageHandlers.zelmo.postMessage(JSON.stringify(message)).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  },
};
