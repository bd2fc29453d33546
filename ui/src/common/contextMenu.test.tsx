import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installContextMenuGuard } from './contextMenu';

// A component with a menu of its own, drawn the way the guide's and the
// sidebar's are: its handler cancels the default and opens the menu.
function RowWithMenu() {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <div
        data-testid="row"
        onContextMenu={(event) => {
          event.preventDefault();
          setOpen(true);
        }}
      >
        Channel
      </div>
      {open && <div role="menu">Channel menu</div>}
      <p data-testid="plain">No menu here</p>
    </div>
  );
}

let remove: () => void;
beforeEach(() => {
  remove = installContextMenuGuard();
});
afterEach(() => {
  remove();
  cleanup();
});

describe('the page-wide context menu guard', () => {
  it('refuses the engine menu where no component has a menu', () => {
    render(<RowWithMenu />);
    // fireEvent answers false when the default was prevented.
    expect(fireEvent.contextMenu(screen.getByTestId('plain'))).toBe(false);
    expect(fireEvent.contextMenu(document.body)).toBe(false);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it("leaves a component's own menu working", () => {
    render(<RowWithMenu />);
    expect(fireEvent.contextMenu(screen.getByTestId('row'))).toBe(false);
    expect(screen.getByRole('menu').textContent).toBe('Channel menu');
  });

  it('lets the engine menu through again once removed', () => {
    remove();
    render(<RowWithMenu />);
    expect(fireEvent.contextMenu(screen.getByTestId('plain'))).toBe(true);
    remove = () => undefined;
  });
});
