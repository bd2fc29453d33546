// The confirmation dialog shared by the settings screens and many others:
// information, success, error, a question with two or three answers, and a
// question with a text field. Drawn over the whole page on the shell's one
// dialog, so it keeps the focus and answers Escape like every other dialog.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { Dialog } from './Dialog';

export type ModalType = 'info' | 'success' | 'error' | 'confirm';

export interface ModalOptions {
  isOpen: boolean;
  title: string;
  message?: string;
  type?: ModalType;
  confirmText?: string;
  cancelText?: string;
  neutralText?: string;
  onConfirm?(value?: string): unknown;
  onCancel?(): unknown;
  onNeutral?(): unknown;
  onClose?(): unknown;
  showInput?: boolean;
  inputPlaceholder?: string;
  initialValue?: string;
  closeOnOverlayClick?: boolean;
  /** The confirm button in red: its answer destroys or rewrites the user's data. */
  dangerous?: boolean;
  /**
   * The close button, Escape and a click outside only close the dialog, without
   * on-cancel: for questions whose cancel answer throws work away.
   */
  dismissKeepsWork?: boolean;
}

const ICONS: Record<ModalType, string> = { info: 'ℹ', success: '✓', error: '✕', confirm: '+' };

interface Props extends ModalOptions {
  /** Hides the dialog; the hook keeps the other options until the next opening. */
  onDismiss(): void;
}

export function ModalDialog(props: Props) {
  const type = props.type ?? 'info';
  const [value, setValue] = useState(props.initialValue ?? '');
  const input = useRef<HTMLInputElement>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);

  // Each opening starts from the initial text.
  useEffect(() => {
    if (props.isOpen) setValue(props.initialValue ?? '');
  }, [props.isOpen, props.initialValue]);

  if (!props.isOpen || typeof document === 'undefined') return null;

  const confirm = () => {
    props.onConfirm?.(props.showInput ? value : undefined);
    props.onDismiss();
  };
  const cancel = () => {
    props.onClose?.();
    props.onCancel?.();
    props.onDismiss();
  };
  const dismiss = () => {
    if (props.dismissKeepsWork) props.onDismiss();
    else cancel();
  };
  const neutral = () => {
    props.onNeutral?.();
    props.onDismiss();
  };
  // Enter answers a question with yes, except on a button, which answers for itself.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' || type !== 'confirm') return;
    if ((event.target as HTMLElement).closest('button')) return;
    event.preventDefault();
    confirm();
  };

  return createPortal(
    <div className="modal-root" onKeyDown={onKeyDown}>
      <Dialog
        title={props.title}
        onClose={dismiss}
        role={type === 'confirm' ? 'alertdialog' : 'dialog'}
        className={`modal-container modal-type-${type}`}
        overlayClassName="modal-overlay"
        headerClassName="modal-header"
        titleClassName="modal-title"
        closeButtonClassName="modal-close-btn"
        icon={
          <span className={`modal-icon modal-icon-${type}`} aria-hidden="true">
            {ICONS[type]}
          </span>
        }
        closeOnOutsidePress={props.closeOnOverlayClick !== false}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (props.showInput ? input.current : confirmButton.current)?.focus();
        }}
      >
        <div className="modal-body">
          {props.message !== undefined && props.message !== '' && <p className="modal-message">{props.message}</p>}
          {props.showInput && (
            <input
              ref={input}
              className="modal-input"
              type="text"
              aria-label={props.title}
              placeholder={props.inputPlaceholder ?? ''}
              value={value}
              onChange={(event) => setValue(event.target.value)}
            />
          )}
        </div>
        <footer className="modal-footer">
          {type === 'confirm' && (
            <button type="button" className="modal-btn modal-btn-secondary" onClick={cancel}>
              {props.cancelText}
            </button>
          )}
          {type === 'confirm' && props.neutralText && (
            <button type="button" className="modal-btn modal-btn-neutral" onClick={neutral}>
              {props.neutralText}
            </button>
          )}
          <button
            ref={confirmButton}
            type="button"
            className={props.dangerous ? 'modal-btn modal-btn-primary modal-btn-dangerous' : 'modal-btn modal-btn-primary'}
            onClick={confirm}
          >
            {props.confirmText}
          </button>
        </footer>
      </Dialog>
    </div>,
    document.body,
  );
}
