// Transport of the test bridge: one WebSocket to the desktop program.
// Requests sent before the socket opens wait in a queue.
const BRIDGE_URL = '__ZELMO_BRIDGE_URL__';
const pending = new Map();
let queued = [];
let nextRequestId = 1;
const socket = new WebSocket(BRIDGE_URL);

socket.addEventListener('open', () => {
  for (const text of queued) socket.send(text);
  queued = [];
});
socket.addEventListener('message', (message) => {
  const frame = JSON.parse(message.data);
  if (typeof frame.event === 'string') {
    dispatchEvent(frame.event, frame.payload);
    return;
  }
  const request = pending.get(frame.id);
  if (!request) return;
  pending.delete(frame.id);
  if (frame.ok) request.resolve(frame.value);
  else request.reject(frame.error);
});
socket.addEventListener('close', () => {
  for (const request of pending.values()) request.reject('The test bridge connection closed');
  pending.clear();
});

const transport = {
  send(cmd, args) {
    const id = nextRequestId++;
    const text = JSON.stringify({ id, ...requestFrame(cmd, args) });
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
      else if (socket.readyState === WebSocket.CONNECTING) queued.push(text);
      else {
        pending.delete(id);
        reject('The test bridge connection closed');
      }
    });
  },
};
