// The page side of the bridge, shared by every transport. The shell prepends
// a transport (`bridge_transport_*.js`) that defines `transport.send(cmd, args)`
// answering a promise of the command's value (rejected with the error text),
// and that calls `dispatchEvent(name, payload)` for events it receives.
function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// A request as the desktop reads it: the command with either its argument
// object or a raw byte payload (base64).
function requestFrame(cmd, args) {
  if (args instanceof ArrayBuffer) return { cmd, bytes: toBase64(new Uint8Array(args)) };
  if (ArrayBuffer.isView(args)) {
    return { cmd, bytes: toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
  }
  return { cmd, args };
}

const callbacks = new Map();
let nextCallbackId = 1;

function transformCallback(callback, once = false) {
  const id = nextCallbackId++;
  callbacks.set(id, (data) => {
    if (once) callbacks.delete(id);
    if (typeof callback === 'function') callback(data);
  });
  return id;
}

function unregisterCallback(id) {
  callbacks.delete(id);
}

function runCallback(id, data) {
  const callback = callbacks.get(id);
  if (callback) callback(data);
}

// Listener id (answered by plugin:event|listen) -> event name and callback id.
const listeners = new Map();

function dispatchEvent(event, payload) {
  for (const [id, listener] of listeners) {
    if (listener.event === event) runCallback(listener.handler, { event, id, payload });
  }
}

function invoke(cmd, args = {}, _options) {
  return transport.send(cmd, args ?? {}).then((value) => {
    if (cmd === 'plugin:event|listen' && args && typeof value === 'number') {
      listeners.set(value, { event: args.event, handler: args.handler });
    }
    return value;
  });
}

function unregisterListener(event, eventId) {
  const listener = listeners.get(eventId);
  if (listener && listener.event === event) {
    listeners.delete(eventId);
    unregisterCallback(listener.handler);
  }
}

const label = 'main';
// Service name -> base URL of a test run (ZELMO_TEST_ENDPOINTS); empty otherwise.
const testEndpoints = Object.freeze({/*__ZELMO_TEST_ENDPOINTS__*/});
const internals = {
  invoke,
  transformCallback,
  unregisterCallback,
  runCallback,
  metadata: { currentWindow: { label }, currentWebview: { windowLabel: label, label }, testEndpoints },
};
const eventInternals = { unregisterListener, dispatch: dispatchEvent };
const shell = { core: { invoke, transformCallback } };

for (const [name, value] of [
  ['__SHELL_INTERNALS__', internals],
  ['__SHELL_EVENT_PLUGIN_INTERNALS__', eventInternals],
  ['__SHELL__', shell],
]) {
  Object.defineProperty(window, name, { value, writable: false, configurable: false, enumerable: false });
}
