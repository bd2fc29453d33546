import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLEAR_STORAGE_CONFIRMATION, ErrorBoundary, type RecoveryActions } from './ErrorBoundary';

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

function actions(confirmAnswer: boolean): RecoveryActions & { [K in keyof RecoveryActions]: ReturnType<typeof vi.fn> } {
  return {
    reload: vi.fn(),
    confirm: vi.fn(() => confirmAnswer),
    clearStorage: vi.fn(),
  };
}

function crashWith(error: unknown, recovery = actions(true)) {
  const view = render(
    <ErrorBoundary actions={recovery}>
      <Thrower error={error} />
    </ErrorBoundary>,
  );
  return { ...view, recovery };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('ErrorBoundary', () => {
  it('shows its children while nothing fails', () => {
    render(
      <ErrorBoundary actions={actions(true)}>
        <p>fine</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText('fine')).toBeTruthy();
  });

  it('replaces a failing tree with the recovery screen and reloads on request', () => {
    const error = new Error('list exploded');
    error.stack = 'Error: list exploded\n    at List';
    const { container, recovery } = crashWith(error);
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong');
    expect(container.querySelector('.error-boundary-details')!.textContent).toBe(
      'list exploded\n\nError: list exploded\n    at List',
    );
    expect(container.querySelector('.error-boundary-usage')).toBeNull();
    expect(screen.getByText('If this keeps happening, enable Debug logging in Settings and share the log.')).toBeTruthy();
    fireEvent.click(screen.getByText('Reload'));
    expect(recovery.reload).toHaveBeenCalledTimes(1);
    expect(recovery.clearStorage).not.toHaveBeenCalled();
  });

  it('shows "Unknown error" and no blank line for an error with neither message nor stack', () => {
    const { container } = crashWith({});
    expect(container.querySelector('.error-boundary-details')!.textContent).toBe('Unknown error');
  });

  it('clears storage and reloads only after confirmation', () => {
    const declined = crashWith(new Error('x'), actions(false));
    fireEvent.click(screen.getByText('Clear app storage'));
    expect(declined.recovery.confirm).toHaveBeenCalledWith(CLEAR_STORAGE_CONFIRMATION);
    expect(declined.recovery.clearStorage).not.toHaveBeenCalled();
    expect(declined.recovery.reload).not.toHaveBeenCalled();
    cleanup();

    const accepted = crashWith(new Error('x'), actions(true));
    fireEvent.click(screen.getByText('Clear app storage'));
    expect(accepted.recovery.clearStorage).toHaveBeenCalledTimes(1);
    expect(accepted.recovery.reload).toHaveBeenCalledTimes(1);
    expect((screen.getByText('Clearing…') as HTMLButtonElement).disabled).toBe(true);
  });

  it('reloads even when clearing fails', () => {
    const recovery = actions(true);
    recovery.clearStorage.mockImplementation(() => {
      throw new Error('denied');
    });
    crashWith(new Error('x'), recovery);
    fireEvent.click(screen.getByText('Clear app storage'));
    expect(recovery.reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a quota-named error', Object.assign(new Error('write refused'), { name: 'QuotaExceededError' })],
    ['any error whose message exceeds the quota', new TypeError('Failed: EXCEEDED THE QUOTA for origin')],
  ])('shows the storage-full screen with the largest keys for %s', (_name, error) => {
    for (let i = 1; i <= 7; i += 1) localStorage.setItem(`key${i}`, 'x'.repeat(i * 100));
    const { container } = crashWith(error);
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong — storage is full');
    const usage = container.querySelector('.error-boundary-usage')!;
    expect(usage.textContent).toContain('localStorage usage: 5.5 KB across 7 key(s)');
    expect([...usage.querySelectorAll('li code')].map((node) => node.textContent)).toEqual([
      'key7',
      'key6',
      'key5',
      'key4',
      'key3',
    ]);
    expect(usage.querySelector('li')!.textContent).toBe('1.4 KB key7');
    expect(usage.textContent).toContain('…and 2 more');
  });
});
