import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';

const bridge = vi.hoisted(() => ({ invoke: vi.fn(async (_cmd: string, _args?: unknown): Promise<unknown> => null) }));
vi.mock('../../bridge', () => ({ invoke: bridge.invoke }));
vi.mock('../../spatial', () => ({ focusElement: vi.fn(), spatialNavigate: vi.fn(), dropOffscreenFocus: vi.fn() }));

import { setLastInputSource } from './actions';
import { applyRemoteTextInput } from './textFields';
import { useRemoteTextField } from './useRemoteTextField';

const committed: string[] = [];
function Field() {
  const [value, setValue] = useState('old');
  const field = useRemoteTextField({ placeholder: 'Search movies', value, setValue, commit: (text) => committed.push(text) });
  return (
    <>
      <input aria-label="box" value={value} onChange={(e) => setValue(e.target.value)} data-id={field.id}
        onFocusCapture={field.onFocusCapture} onBlurCapture={field.onBlurCapture} onClickCapture={field.onClickCapture} />
      {field.modal}
    </>
  );
}

const requests = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'remote_ws_broadcast').map(([, args]) => JSON.parse((args as { payload: string }).payload));

beforeEach(() => {
  bridge.invoke.mockClear();
  committed.length = 0;
  document.body.classList.add('tv-nav-active');
});
afterEach(() => {
  cleanup();
  document.body.classList.remove('tv-nav-active');
});

describe('a field the phone can type into', () => {
  it('after phone input, focusing and selecting asks the phone once, and its commit fills and submits the field', () => {
    setLastInputSource('remote');
    render(<Field />);
    const box = screen.getByLabelText('box');
    fireEvent.focus(box);
    fireEvent.click(box);
    fireEvent.click(box);
    const id = box.getAttribute('data-id');
    expect(requests()).toEqual([{ type: 'requestText', fieldId: id, value: 'old', label: 'Search movies' }]);
    expect(document.querySelector('.osk')).toBeNull();
    act(() => applyRemoteTextInput({ fieldId: id, text: 'dune', commit: true, cancel: false }));
    expect((box as HTMLInputElement).value).toBe('dune');
    expect(committed).toEqual(['dune']);
    fireEvent.blur(box);
    fireEvent.focus(box);
    expect(requests()).toHaveLength(2);
  });

  it('after a controller button, selecting opens the on-screen keyboard instead', () => {
    setLastInputSource('controller');
    render(<Field />);
    fireEvent.click(screen.getByLabelText('box'));
    expect(requests()).toEqual([]);
    expect(screen.getByRole('dialog', { name: 'Search movies' })).toBeTruthy();
  });

  it('a mouse click without the focus engine is a plain click', () => {
    document.body.classList.remove('tv-nav-active');
    setLastInputSource('remote');
    render(<Field />);
    fireEvent.click(screen.getByLabelText('box'));
    expect(requests()).toEqual([]);
    expect(document.querySelector('.osk')).toBeNull();
  });
});
