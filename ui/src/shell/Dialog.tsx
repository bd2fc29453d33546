// The one dialog of the interface, on Radix UI's dialog: it takes the focus and
// keeps it inside while open, closes on Escape and on a press outside, is
// announced as modal, and gives the focus back to the control that opened it.
// Every dialog of every screen is built from it.
import * as RadixDialog from '@radix-ui/react-dialog';
import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export interface DialogProps {
  /** The dialog's heading and accessible name. */
  title: string;
  /** Escape, a press outside and the close button all end here. */
  onClose(): void;
  children?: ReactNode;
  className?: string;
  /** "alertdialog" for a question that needs an answer before anything else. */
  role?: 'dialog' | 'alertdialog';
  /** Without it the answers inside are the only way out (besides Escape). */
  closeButton?: boolean;
  /** Drawn over a dimmed backdrop instead of over the view. */
  backdrop?: boolean;
  'data-tab'?: string;
}

export function Dialog({
  title,
  onClose,
  children,
  className,
  role = 'dialog',
  closeButton = true,
  backdrop = false,
  'data-tab': tab,
}: DialogProps) {
  const { t } = useTranslation();
  // The control that had the focus when the dialog came up (read at the first
  // render, before the dialog takes the focus) gets it back at the end.
  const opener = useRef<Element | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = typeof document === 'undefined' ? null : document.activeElement;
  const content = (
    <RadixDialog.Content
      className={['dialog', className].filter(Boolean).join(' ')}
      role={role}
      aria-modal="true"
      aria-describedby={undefined}
      data-tab={tab}
      onCloseAutoFocus={(event) => {
        event.preventDefault();
        if (opener.current instanceof HTMLElement && opener.current.isConnected) opener.current.focus();
      }}
    >
      <header className="dialog-header">
        <RadixDialog.Title className="dialog-title">{title}</RadixDialog.Title>
        {closeButton && (
          <RadixDialog.Close className="dialog-close" aria-label={t('common:close')} title={t('common:close')}>
            ×
          </RadixDialog.Close>
        )}
      </header>
      {children}
    </RadixDialog.Content>
  );
  // No portal: the dialog stays inside the shell's root, under its theme.
  return (
    <RadixDialog.Root open onOpenChange={(open) => !open && onClose()}>
      {backdrop ? <RadixDialog.Overlay className="dialog-backdrop">{content}</RadixDialog.Overlay> : content}
    </RadixDialog.Root>
  );
}
