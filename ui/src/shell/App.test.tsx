import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';

afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

function bridgeAnswering(answer: () => Promise<unknown>) {
  const invoke = vi.fn(answer);
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 };
  return invoke;
}

describe('App', () => {
  it('asks the desktop for its version after the first render and shows it', async () => {
    const invoke = bridgeAnswering(() => Promise.resolve('2.5.7'));
    render(<App />);
    expect(screen.getByText('Vantrel')).toBeTruthy();
    expect(await screen.findByText('v2.5.7')).toBeTruthy();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('plugin:app|version', {});
  });

  it.each([
    ['the desktop refuses', () => bridgeAnswering(() => Promise.reject('Command plugin:app|version not found'))],
    ['the answer is not a text', () => bridgeAnswering(() => Promise.resolve(null))],
    ['there is no bridge', () => undefined],
  ])('shows no version when %s', async (_name, setup) => {
    setup();
    const { container } = render(<App />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(container.textContent).toBe('Vantrel');
  });
});
