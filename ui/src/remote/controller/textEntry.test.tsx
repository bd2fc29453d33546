import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';

vi.mock('../../spatial', () => ({ focusElement: vi.fn(), spatialNavigate: vi.fn(), dropOffscreenFocus: vi.fn() }));

import { ControllerSearchOverlay } from './ControllerSearchOverlay';
import { TextEntryModal } from './OnScreenKeyboard';

afterEach(cleanup);

const key = (name: string) =>
  fireEvent.click(name === 'Backspace' ? screen.getByTitle('Backspace') : screen.getByRole('button', { name }));

describe('the text entry modal', () => {
  it('typing "A", "1", Space and backspace from empty gives "a1", and Done commits it', () => {
    const onCommit = vi.fn();
    const onValueChange = vi.fn();
    render(<TextEntryModal initialValue="" onValueChange={onValueChange} onCommit={onCommit} onCancel={vi.fn()} />);
    ['A', '1', 'Space', 'Backspace'].forEach(key);
    expect(onValueChange.mock.calls.map(([text]) => text)).toEqual(['a', 'a1', 'a1 ', 'a1']);
    key('Done');
    expect(onCommit).toHaveBeenCalledWith('a1');
  });

  it('Clear then Done commits the empty text; the close button and the backdrop cancel', () => {
    const onCommit = vi.fn();
    const onCancel = vi.fn();
    const { container } = render(<TextEntryModal initialValue="abc" onCommit={onCommit} onCancel={onCancel} />);
    key('Clear');
    key('Done');
    expect(onCommit).toHaveBeenCalledWith('');
    fireEvent.click(screen.getByTitle('Close'));
    fireEvent.click(container.querySelector('.osk-input-overlay')!);
    expect(onCancel).toHaveBeenCalledTimes(2);
  });
});

describe('the controller search dialog', () => {
  function open(history: string[] = []) {
    const props = {
      isOpen: true,
      initialScope: 'both' as const,
      history,
      addToHistory: vi.fn(),
      removeFromHistory: vi.fn(),
      clearHistory: vi.fn(),
      onSearch: vi.fn(),
      onClose: vi.fn(),
    };
    render(<ControllerSearchOverlay {...props} />);
    return props;
  }

  it('searches only a text that is not blank, in the chosen scope, and remembers it', () => {
    const props = open();
    fireEvent.click(screen.getByRole('button', { name: 'Enter search…' }));
    key('Space');
    key('Done');
    expect(props.onSearch).not.toHaveBeenCalled();
    expect(props.addToHistory).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.controller-search-input')!);
    ['N', 'E', 'W', 'S', 'Done'].forEach(key);
    expect(props.onSearch).toHaveBeenCalledWith('news', 'both');
    key('Channels');
    key('Search');
    expect(props.onSearch).toHaveBeenLastCalledWith('news', 'channels');
    expect(props.addToHistory).toHaveBeenCalledWith('news');
  });

  it('removing a past search does not search it; pressing the entry does', () => {
    const props = open(['sport']);
    fireEvent.click(screen.getByTitle('Remove'));
    fireEvent.keyDown(screen.getByTitle('Remove'), { key: 'Enter' });
    expect(props.removeFromHistory).toHaveBeenCalledTimes(2);
    expect(props.onSearch).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('sport'));
    expect(props.onSearch).toHaveBeenCalledWith('sport', 'both');
  });
});
