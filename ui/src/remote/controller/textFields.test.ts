// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';

const bridge = vi.hoisted(() => ({ invoke: vi.fn(async (_cmd: string, _args?: unknown): Promise<unknown> => null) }));
vi.mock('../../bridge', () => ({ invoke: bridge.invoke }));

import { applyRemoteTextInput, lookupRemoteTextField, registerRemoteTextField, sendToPhones, type RemoteTextField } from './textFields';

function field(id: string): RemoteTextField & { value: string; commits: string[] } {
  const f = {
    id,
    label: 'Search',
    value: '',
    commits: [] as string[],
    getValue: () => f.value,
    setValue: (text: string) => void (f.value = text),
    commit: (text?: string) => void f.commits.push(text ?? f.value),
  };
  return f;
}

const cleanups: (() => void)[] = [];
afterEach(() => cleanups.splice(0).forEach((undo) => undo()));

describe('phone text into registered fields', () => {
  it.each([
    [{ text: 'news', commit: false, cancel: false }, 'news', []],
    [{ text: 'news', commit: true, cancel: false }, 'news', ['news']],
    [{ text: 'news', commit: true, cancel: true }, '', []],
  ])('%o', (message, value, commits) => {
    const f = field('title');
    cleanups.push(registerRemoteTextField(f));
    applyRemoteTextInput({ fieldId: 'title', ...message });
    expect([f.value, f.commits]).toEqual([value, commits]);
  });

  it('a text for a field that has unmounted changes nothing, not even the field focused now', () => {
    const gone = field('vod-search');
    registerRemoteTextField(gone)();
    const focused = field('title');
    cleanups.push(registerRemoteTextField(focused));
    applyRemoteTextInput({ fieldId: 'vod-search', text: 'x', commit: true, cancel: false });
    expect([gone.value, focused.value, focused.commits]).toEqual(['', '', []]);
    expect(lookupRemoteTextField('vod-search')).toBeUndefined();
  });

  it('an old field unmounting leaves the newer one under the same id', () => {
    const older = field('title');
    const removeOlder = registerRemoteTextField(older);
    const newer = field('title');
    cleanups.push(registerRemoteTextField(newer));
    removeOlder();
    expect(lookupRemoteTextField('title')).toBe(newer);
  });

  it('a message to the phones is sent as JSON text, and a failure is dropped', async () => {
    bridge.invoke.mockRejectedValueOnce('no server');
    sendToPhones({ type: 'requestText', fieldId: 'title', value: 'a', label: 'Search' });
    expect(bridge.invoke).toHaveBeenCalledWith('remote_ws_broadcast', {
      payload: '{"type":"requestText","fieldId":"title","value":"a","label":"Search"}',
    });
    await Promise.resolve();
  });
});
