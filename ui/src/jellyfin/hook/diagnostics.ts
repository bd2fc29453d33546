// The hook's own trail: what it saw and did, written to the console (and so
// to the log capture) and kept in a bounded buffer whose tail travels with a
// play payload. It never touches the document title, which is the signal
// channel to the desktop: a title written in between could swallow a signal.

const DIAG_BUF_MAX = 400;
const TAIL_ENTRIES = 14;
const TAIL_BUDGET = 2500;
const TAIL_DATA_MAX = 300;

export interface DiagEntry {
  kind: string;
  at: number;
  data: unknown;
}

const diagBuf: DiagEntry[] = [];
let warned = false;

export function diag(kind: string, data?: unknown): void {
  try {
    console.log('[Zelmo Jellyfin bridge]', kind, data === undefined || data === null ? '' : data);
  } catch {
    // the console is the page's; the buffer still gets the entry
  }
  diagBuf.push({ kind, at: Date.now(), data: data === undefined ? null : data });
  if (diagBuf.length > DIAG_BUF_MAX) diagBuf.splice(0, diagBuf.length - DIAG_BUF_MAX);
}

function dataText(data: unknown): string {
  if (typeof data === 'string') return data;
  try {
    return JSON.stringify(data) ?? '';
  } catch {
    return '';
  }
}

export function diagTail(): Array<{ kind: string; at: number; data?: string }> {
  const tail: Array<{ kind: string; at: number; data?: string }> = [];
  let budget = TAIL_BUDGET;
  for (const entry of diagBuf.slice(-TAIL_ENTRIES)) {
    const item: { kind: string; at: number; data?: string } = { kind: entry.kind, at: entry.at };
    const text = entry.data === null ? '' : dataText(entry.data).slice(0, TAIL_DATA_MAX);
    if (text) item.data = text;
    const size = JSON.stringify(item).length;
    if (size > budget) continue;
    budget -= size;
    tail.push(item);
  }
  return tail;
}

export function warnOnce(message: string): void {
  if (warned) return;
  warned = true;
  try {
    console.warn(`[zelmo-jf] ${message}`);
  } catch {
    // nothing to fall back to
  }
}
