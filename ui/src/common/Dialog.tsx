// The one dialog of the interface, on Radix UI's dialog: it takes the focus and
// keeps it inside while open, closes on Escape and on a press outside, is
// announced as modal, and gives the focus back to the control that opened it.
// Every dialog of every screen is built from it.
import * as RadixDialog from '@radix-ui/react-dialog';
import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

const classes = (...names: (string | undefined)[]) => names.filter(Boolean).join(' ');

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
  /** Drawn inside a block of this class that covers the page (instead of the plain backdrop). */
  overlayClassName?: string;
  /** Extra classes of the header, the heading and the close button. */
  headerClassName?: string;
  titleClassName?: string;
  closeButtonClassName?: string;
  /** A symbol in front of the heading. */
  icon?: ReactNode;
  /** What the close button shows (its name stays "Close"). */
  closeButtonContent?: ReactNode;
  /** Controls of the header, placed between the heading and the close button. */
  headerContent?: ReactNode;
  /** Where the focus goes on opening; preventing the default keeps it off the first control. */
  onOpenAutoFocus?(event: Event): void;
  /** Escape first goes here; preventing its default keeps the dialog open. */
  onEscapeKeyDown?(event: KeyboardEvent): void;
  /** A press outside closes the dialog unless this is false. */
  closeOnOutsidePress?: boolean;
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
  overlayClassName,
  headerClassName,
  titleClassName,
  closeButtonClassName,
  headerContent,
  icon,
  closeButtonContent = '×',
  onEscapeKeyDown,
  onOpenAutoFocus,
  closeOnOutsidePress = true,
  'data-tab': tab,
}: DialogProps) {
  const { t } = useTranslation();
  // The control that had the focus when the dialog came up (read at the first
  // render, before the dialog takes the focus) gets it back at the end.
  const opener = useRef<Element | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = typeof document === 'undefined' ? null : document.activeElement;
  const content = (
    <RadixDialog.Content
      className={classes('dialog', className)}
      role={role}
      aria-modal="true"
      aria-describedby={undefined}
      data-tab={tab}
      onEscapeKeyDown={onEscapeKeyDown}
      onOpenAutoFocus={onOpenAutoFocus}
      onPointerDownOutside={closeOnOutsidePress ? undefined : (event) => event.preventDefault()}
      onInteractOutside={(event) => {
        // The window's own controls stay usable under a dialog and leave it open.
        if (event.target instanceof Element && event.target.closest('.window-controls') !== null) event.preventDefault();
      }}
      onCloseAutoFocus={(event) => {
        event.preventDefault();
        if (opener.current instanceof HTMLElement && opener.current.isConnected) opener.current.focus();
      }}
    >
      <header className={classes('dialog-header', headerClassName)}>
        {icon}
        <RadixDialog.Title className={classes('dialog-title', titleClassName)}>{title}</RadixDialog.Title>
        {headerContent}
        {closeButton && (
          <RadixDialog.Close
            className={classes('dialog-close', closeButtonClassName)}
            aria-label={t('common:close')}
            title={t('common:close')}
          >
            {closeButtonContent}
          </RadixDialog.Close>
        )}
      </header>
      {children}
    </RadixDialog.Content>
  );
  // No portal: the dialog stays inside the shell's root, under its theme.
  return (
    <RadixDialog.Root open onOpenChange={(open) => !open && onClose()}>
      {backdrop || overlayClassName ? (
        <RadixDialog.Overlay className={overlayClassName ?? 'dialog-backdrop'}>{content}</RadixDialog.Overlay>
      ) : (
        content
      )}
    </RadixDialog.Root>
  );
}
