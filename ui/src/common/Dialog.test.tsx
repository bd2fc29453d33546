import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { Dialog } from './Dialog';
import { UnsavedNuvioDialog } from '../shell/Panels';

afterEach(async () => {
  cleanup();
  await i18next.changeLanguage('en');
});

function Opener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <Dialog title="Advanced Search" onClose={() => setOpen(false)}>
          <label>
            Query
            <input />
          </label>
        </Dialog>
      )}
    </>
  );
}

describe('dialog', () => {
  it('takes the focus as a modal, closes on Escape and gives the focus back to its opener', async () => {
    render(<Opener />);
    const opener = screen.getByText('Open');
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Advanced Search' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(screen.getByRole('button', { name: 'Close' })).toBeTruthy();

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(document.activeElement).toBe(opener);
  });

  it('asks the unsaved-changes question in the page language, Escape meaning cancel', async () => {
    i18next.addResourceBundle('fr', 'settings', {
      unsavedChanges: 'Modifications non enregistrées',
      unsavedHomeLayoutConfirm: "Les modifications ne sont pas enregistrées. Enregistrer la page d'accueil ?",
      discardChanges: 'Abandonner',
    });
    i18next.addResourceBundle('fr', 'common', { save: 'Enregistrer' });
    await i18next.changeLanguage('fr');
    const onAnswer = vi.fn();
    render(
      <I18nextProvider i18n={i18next}>
        <UnsavedNuvioDialog onAnswer={onAnswer} />
      </I18nextProvider>,
    );
    const dialog = screen.getByRole('alertdialog', { name: 'Modifications non enregistrées' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByText("Les modifications ne sont pas enregistrées. Enregistrer la page d'accueil ?")).toBeTruthy();
    fireEvent.click(screen.getByText('Abandonner'));
    expect(onAnswer).toHaveBeenLastCalledWith('discard');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onAnswer).toHaveBeenLastCalledWith('cancel');
  });
});
