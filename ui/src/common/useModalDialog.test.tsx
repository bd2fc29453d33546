import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useModalDialog } from './useModalDialog';

afterEach(cleanup);

let dialog: ReturnType<typeof useModalDialog>;
function Host() {
  dialog = useModalDialog();
  return <dialog.ModalComponent />;
}

function openThree() {
  const calls = { confirm: vi.fn(), neutral: vi.fn(), cancel: vi.fn() };
  act(() => dialog.showConfirmThree('Replace recording?', 'It overlaps another one.', calls.confirm, calls.neutral, calls.cancel));
  return calls;
}

describe('confirmation dialog', () => {
  it.each([
    ['Confirm', 'confirm'],
    ['Ignore', 'neutral'],
    ['Cancel', 'cancel'],
  ] as const)('calls only its %s callback and closes', (button, called) => {
    render(<Host />);
    const calls = openThree();
    const container = document.querySelector('.modal-overlay .modal-container.modal-type-confirm')!;
    expect(container.querySelector('.modal-title')!.textContent).toBe('Replace recording?');
    expect(document.activeElement).toBe(container.querySelector('.modal-btn-primary'));
    fireEvent.click(screen.getByText(button));
    for (const [name, fn] of Object.entries(calls)) expect(fn).toHaveBeenCalledTimes(name === called ? 1 : 0);
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(dialog.isOpen).toBe(false);
  });

  it('cancels on Escape', () => {
    render(<Host />);
    const calls = openThree();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(calls.cancel).toHaveBeenCalledTimes(1);
    expect(calls.confirm).not.toHaveBeenCalled();
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it('hands the typed text to a prompt, starting each opening from the initial text', () => {
    render(<Host />);
    const confirmed = vi.fn();
    act(() => dialog.showPrompt('Rename', undefined, confirmed, undefined, 'Name', 'Old'));
    const input = document.querySelector('.modal-input') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe('Old');
    fireEvent.change(input, { target: { value: 'New' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(confirmed).toHaveBeenCalledWith('New');
    act(() => dialog.showPrompt('Rename', undefined, confirmed, undefined, 'Name', 'Old'));
    expect((document.querySelector('.modal-input') as HTMLInputElement).value).toBe('Old');
  });

  it('shows a notice with its one button, OK by default', () => {
    render(<Host />);
    act(() => dialog.showError('Could not connect', 'Timed out'));
    expect(document.querySelector('.modal-type-error .modal-icon-error')).not.toBeNull();
    expect([...document.querySelectorAll('.modal-footer button')].map((b) => b.textContent)).toEqual(['OK']);
  });
});
